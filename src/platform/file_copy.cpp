#include <algorithm>

#include "platform/file.hpp"

// The copy from one open file into another through a buffer of the
// caller's, the same on every system: where the system cannot move the
// bytes itself, and what it left when it stopped moving them.
namespace qeb {

std::int64_t File::copyThrough(File& out, std::int64_t length, std::span<std::uint8_t> buffer) {
  std::int64_t done = 0;
  while (done < length && !buffer.empty()) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(length - done, static_cast<std::int64_t>(buffer.size())));
    const ReadResult got = read(buffer.first(want));
    const std::size_t put = out.write(buffer.first(got.count));
    done += static_cast<std::int64_t>(put);
    if (got.error || got.count != want || put != got.count) break;
  }
  return done;
}

}  // namespace qeb
