#include "cipher/feal_swar.hpp"

#include "cipher/simd_portable.hpp"

namespace qeb {
namespace {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHigh1 = 0x8080808080808080ull;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Eight byte-wise additions in one word: the low seven bits of each byte
// add without reaching the next byte, the top bit is their sum's carry XOR
// the two top bits. `extra` (0 or the ones) adds 1 to every byte on the way.
inline std::uint64_t addBytes(std::uint64_t a, std::uint64_t b, std::uint64_t extra) {
  return ((a & kLow7) + (b & kLow7) + extra) ^ ((a ^ b) & kHigh1);
}

inline std::uint64_t rotateBytes2(std::uint64_t x) {
  return ((x << 2) & 0xFCFCFCFCFCFCFCFCull) | ((x >> 6) & 0x0303030303030303ull);
}

// Exchanges the `mask` elements of each word of a pair with the ones
// `shift` bits above them in the other word: one step of a transposition.
inline void exchange(std::uint64_t& a, std::uint64_t& b, std::uint64_t mask, unsigned shift) {
  const std::uint64_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

// An 8 x 8 byte matrix, one row per word (byte k at bits 8k .. 8k+7),
// transposed in place; its own inverse.
inline void transpose(std::uint64_t (&x)[8]) {
  for (std::size_t r = 0; r < 8; r += 2) exchange(x[r], x[r + 1], 0x00FF00FF00FF00FFull, 8);
  for (std::size_t r = 0; r < 8; r += 4) {
    exchange(x[r], x[r + 2], 0x0000FFFF0000FFFFull, 16);
    exchange(x[r + 1], x[r + 3], 0x0000FFFF0000FFFFull, 16);
  }
  for (std::size_t r = 0; r < 4; ++r) exchange(x[r], x[r + 4], 0x00000000FFFFFFFFull, 32);
}

using S = simd::Portable;

// target ^= f(source, sub-key k0 k1), each byte position in a word.
inline void round(const std::uint64_t* source, std::uint64_t* target, std::uint64_t k0, std::uint64_t k1) {
  const std::uint64_t x2 = source[2] ^ source[3] ^ k1;
  const std::uint64_t f1 = rotateBytes2(addBytes(source[0] ^ source[1] ^ k0, x2, kOnes));
  const std::uint64_t f2 = rotateBytes2(addBytes(x2, f1, 0));
  target[0] ^= rotateBytes2(addBytes(source[0], f1, 0));
  target[1] ^= f1;
  target[2] ^= f2;
  target[3] ^= rotateBytes2(addBytes(source[3], f2, kOnes));
}

}  // namespace

void fealSwar(int rounds, const FealLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups) {
  const std::size_t n = static_cast<std::size_t>(rounds);
  // Each schedule byte straight from its prepared entry, never copied.
  auto key = [&lanes](std::size_t i) { return S::loadRepeated(lanes.bytes[i]); };
  const std::size_t whitenIn = 2 * n;
  const std::size_t whitenOut = 2 * n + 8;

  for (std::size_t g = 0; g < groups; ++g) {
    std::uint64_t x[8];
    for (std::size_t b = 0; b < 8; ++b) x[b] = S::load(in + 64 * g + 8 * b);
    transpose(x);  // now word j holds byte j of the eight blocks
    std::uint64_t left[4], right[4];
    for (std::size_t j = 0; j < 4; ++j) {
      left[j] = x[j] ^ key(whitenIn + j);
      right[j] = x[j + 4] ^ key(whitenIn + j + 4) ^ left[j];
    }
    for (std::size_t r = 0; r < n; r += 2) {
      round(right, left, key(2 * r), key(2 * r + 1));
      round(left, right, key(2 * r + 2), key(2 * r + 3));
    }
    for (std::size_t j = 0; j < 4; ++j) {
      x[j] = right[j] ^ key(whitenOut + j);
      x[j + 4] = left[j] ^ right[j] ^ key(whitenOut + j + 4);
    }
    transpose(x);
    for (std::size_t b = 0; b < 8; ++b) S::store(out + 64 * g + 8 * b, x[b]);
  }
}

}  // namespace qeb
