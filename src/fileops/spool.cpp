#include "fileops/spool.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/file_status.hpp"

namespace qeb {

CiphertextSpool::CiphertextSpool(std::string scratchDirectory, std::size_t memoryBytes)
    : scratchDirectory_(std::move(scratchDirectory)), memoryBytes_(memoryBytes) {}

std::size_t CiphertextSpool::write(std::span<const std::uint8_t> data) {
  std::size_t taken = 0;
  if (!overflow_.isOpen() && memory_.size() < memoryBytes_) {
    taken = std::min(data.size(), memoryBytes_ - memory_.size());
    try {
      memory_.insert(memory_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
    } catch (const std::bad_alloc&) {
      taken = 0;
    }
  }
  if (taken == data.size()) return taken;
  if (!overflow_.isOpen()) {
    overflow_ = File::scratch(scratchDirectory_);
    if (!overflow_.isOpen()) {
      failure_ = lastErrorText();
      return taken;
    }
  }
  const std::size_t stored = overflow_.write(data.subspan(taken));
  overflowBytes_ += static_cast<std::int64_t>(stored);
  if (stored != data.size() - taken) failure_ = lastErrorText();
  return taken + stored;
}

bool CiphertextSpool::copyTo(File& out, std::span<std::uint8_t> buffer) {
  if (out.write(memory_) != memory_.size()) return false;
  if (!overflow_.isOpen()) return true;
  if (!overflow_.seekTo(0)) return false;
  for (std::int64_t left = overflowBytes_; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    const ReadResult got = overflow_.read(buffer.first(want));
    if (got.error || got.count != want) return false;
    if (out.write(buffer.first(want)) != want) return false;
    left -= static_cast<std::int64_t>(want);
  }
  return true;
}

}  // namespace qeb
