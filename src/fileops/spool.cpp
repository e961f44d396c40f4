/*
 * Keeps a byte stream in two parts, its start in a vector and the rest in a scratch file, and
 * copies them out in that order. Once the file is open the vector takes nothing more, or later
 * bytes would come out before earlier ones.
 */
#include "fileops/spool.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/error_text.hpp"

namespace qeb {

CiphertextSpool::CiphertextSpool(std::string scratchDirectory, std::size_t memoryBytes)
    : scratchDirectory_(std::move(scratchDirectory)), memoryBytes_(memoryBytes) {}

std::size_t CiphertextSpool::write(std::span<const std::uint8_t> data) {
  std::size_t taken = 0;
  if (!overflow_.isOpen() && memory_.size() < memoryBytes_) {
    // With a bound of 100, 90 bytes held and 30 given, 10 go here and 20 to the file.
    taken = std::min(data.size(), memoryBytes_ - memory_.size());
    try {
      // All of the room at once: its pages are the system's until written,
      // and the bytes held are never copied again as they grow.
      if (memory_.capacity() < memoryBytes_) memory_.reserve(memoryBytes_);
      memory_.insert(memory_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
    } catch (const std::bad_alloc&) {
      // The failed reservation left the vector as it was, so all of this data goes to the file.
      taken = 0;
    }
  }
  if (taken == data.size()) return taken;
  if (!overflow_.isOpen()) {
    overflow_ = File::scratch(scratchDirectory_);
    if (!overflow_.isOpen()) {
      failure_ = errorText(overflow_.openError());
      return taken;
    }
  }
  const std::size_t stored = overflow_.write(data.subspan(taken));
  overflowBytes_ += static_cast<std::int64_t>(stored);
  if (stored != data.size() - taken) failure_ = errorText(overflow_.writeError());
  return taken + stored;
}

bool CiphertextSpool::copyTo(File& out, std::span<std::uint8_t> buffer) {
  if (out.write(memory_) != memory_.size()) return false;
  if (!overflow_.isOpen()) return true;
  // Writing left the position past the stored bytes.
  return overflow_.seekTo(0) && overflow_.copyInto(out, overflowBytes_, buffer) == overflowBytes_;
}

}  // namespace qeb
