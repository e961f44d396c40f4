#pragma once
// The byte-sliced FEAL-N rounds, written once for any register width.
// Register j of a group holds byte j of every block, so the round function
// works on all blocks with byte-wise additions, exclusive-ors and rotations.
#include <cstddef>
#include <cstdint>

#include "cipher/lanes.hpp"
#include "cipher/transpose_wide.hpp"

namespace qeb::simd {
namespace {

template <class S>
struct FealWide {
  using V = typename S::V;
  static constexpr std::size_t kGroup = S::kBytes;  // blocks per group

  // Rotation left by two within every byte: the doubling cannot carry
  // between bytes; the two top bits come down by a 16-bit shift and a mask.
  static V rotate2(V x, V lowTwo) {
    V d = S::add8(x, x);
    d = S::add8(d, d);
    return S::bitOr(d, S::bitAnd(S::template shiftRight16<6>(x), lowTwo));
  }

  // target ^= f(source, sub-key k0 k1).
  static void round(const V* source, V* target, V k0, V k1, V one, V lowTwo) {
    const V x1 = S::bitXor(S::bitXor(source[0], source[1]), k0);
    const V x2 = S::bitXor(S::bitXor(source[2], source[3]), k1);
    const V f1 = rotate2(S::add8(S::add8(x1, x2), one), lowTwo);
    const V f2 = rotate2(S::add8(x2, f1), lowTwo);
    const V f0 = rotate2(S::add8(source[0], f1), lowTwo);
    const V f3 = rotate2(S::add8(S::add8(source[3], f2), one), lowTwo);
    target[0] = S::bitXor(target[0], f0);
    target[1] = S::bitXor(target[1], f1);
    target[2] = S::bitXor(target[2], f2);
    target[3] = S::bitXor(target[3], f3);
  }

  static void run(int rounds, const FealLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups) {
    const std::size_t n = static_cast<std::size_t>(rounds);
    // Each schedule byte straight from its prepared entry, never copied.
    const WideRepeat* keys = lanes.bytes;
    auto key = [keys](std::size_t i) { return S::loadRepeated(keys[i]); };
    const WideRepeat* whitenIn = keys + 2 * n;
    const WideRepeat* whitenOut = keys + 2 * n + 8;
    const V one = S::set8(1);
    const V lowTwo = S::set8(3);

    for (std::size_t g = 0; g < groups; ++g) {
      const std::uint8_t* source = in + g * 8 * kGroup;
      std::uint8_t* target = out + g * 8 * kGroup;
      V x[8];
      for (std::size_t r = 0; r < 8; ++r) x[r] = S::load(source + r * S::kBytes);
      regroupBytes<S>(x);
      // Bytes 0-3 are the left half, 4-7 the right one.
      V left[4], right[4];
      for (std::size_t j = 0; j < 4; ++j) {
        left[j] = S::bitXor(x[exchangeBits12(j)], S::loadRepeated(whitenIn[j]));
        right[j] = S::bitXor(S::bitXor(x[exchangeBits12(j + 4)], S::loadRepeated(whitenIn[j + 4])), left[j]);
      }
      for (std::size_t r = 0; r < n; r += 2) {
        round(right, left, key(2 * r), key(2 * r + 1), one, lowTwo);
        round(left, right, key(2 * r + 2), key(2 * r + 3), one, lowTwo);
      }
      // The halves leave exchanged: (R, L ^ R), then the output whitening.
      for (std::size_t j = 0; j < 4; ++j) {
        x[j] = S::bitXor(right[j], S::loadRepeated(whitenOut[j]));
        x[j + 4] = S::bitXor(S::bitXor(left[j], right[j]), S::loadRepeated(whitenOut[j + 4]));
      }
      regroupBytes<S>(x);
      for (std::size_t r = 0; r < 8; ++r) S::store(target + exchangeBits12(r) * S::kBytes, x[r]);
    }
  }
};

}  // namespace
}  // namespace qeb::simd
