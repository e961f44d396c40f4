#include "fileops/cipher_threads.hpp"

#include <algorithm>
#include <cstdint>

namespace qeb {

namespace {

// One thread's cost per byte over many blocks, in picoseconds, measured
// over a chunk in the cache: FEAL-8 (FEAL-N in proportion to its rounds),
// DES, IDEA and the CRC-32, on each path. Only their ratio to the copy's
// cost below matters, so they hold on other processors about as well.
struct PathCosts {
  std::uint32_t feal8, des, idea, crc;
};
constexpr PathCosts kPortable{2040, 2270, 4830, 530};
constexpr PathCosts kSse2{463, 1000, 1110, 80};
constexpr PathCosts kAvx2{233, 500, 480, 43};
// Reading a transfer from the page cache, or writing one into it: the
// fastest the stages beside the cipher go.
constexpr std::uint32_t kCopyCost = 200;

const PathCosts& costsOn(CipherPath path) {
  switch (path) {
    case CipherPath::portable: return kPortable;
    case CipherPath::sse2: return kSse2;
    case CipherPath::avx2: break;
  }
  return kAvx2;
}

}  // namespace

unsigned cipherThreadsThatPay(const CascadeKeys& keys, bool checkData, CipherPath path) {
  const PathCosts& c = costsOn(path);
  std::uint64_t cost = 0;
  if (keys.feal()) cost += std::uint64_t{c.feal8} * static_cast<std::uint64_t>(keys.fealRounds) / 8;
  if (keys.des()) cost += c.des;
  if (keys.idea()) cost += c.idea;
  if (checkData) cost += c.crc;
  // The threads that keep up with a copy, and one more: the pieces of a
  // transfer do not share out evenly, and a thread may wait for a
  // processor.
  const std::uint64_t keepUp = (cost + kCopyCost - 1) / kCopyCost;
  return static_cast<unsigned>(std::max<std::uint64_t>(keepUp, 1) + 1);
}

}  // namespace qeb
