#pragma once
// The IDEA rounds on 16-bit lanes, written once for any register width.
// Register i of a group holds word i of every block.
#include <cstddef>
#include <cstdint>

#include "cipher/lanes.hpp"
#include "cipher/transpose_wide.hpp"

namespace qeb::simd {
namespace {

template <class S>
struct IdeaWide {
  using V = typename S::V;
  static constexpr std::size_t kGroup = S::kBytes / 2;  // blocks per group

  // The sub-keys are read from their prepared entries where used, never
  // copied.
  using Key = IdeaLanes::SubKey;

  // a (.) k modulo 65537 in every lane, 0 standing for 65536 on both sides.
  static V mul(V a, const Key& key, V zero, V one) {
    // 65536 * a = -a = 1 - a (mod 65537), also for a = 65536.
    if (key.isZero) return S::sub16(one, a);
    const V k = S::loadRepeated(key.k);
    const V lo = S::mulLow16(a, k);
    const V hi = S::mulHigh16(a, k);
    // lo - hi, plus 1 where lo < hi: the mask is all ones where lo >= hi.
    const V noBorrow = S::equal16(S::subSat16(hi, lo), zero);
    const V product = S::add16(S::add16(S::sub16(lo, hi), one), noBorrow);
    // a = 65536: the product above is 0, the true one 1 - k.
    return S::bitOr(product, S::bitAnd(S::equal16(a, zero), S::loadRepeated(key.oneMinusK)));
  }

  static void run(const IdeaLanes& keys, const std::uint8_t* in, std::uint8_t* out, std::size_t groups) {
    const V zero = S::zero();
    const V one = S::set16(1);

    // Two groups side by side: a group alone waits on the latency of its
    // chain of multiplications; two keep the execution units busy.
    std::size_t g = 0;
    for (; g + 2 <= groups; g += 2) runGroups<2>(keys, in + g * 8 * kGroup, out + g * 8 * kGroup, zero, one);
    if (g < groups) runGroups<1>(keys, in + g * 8 * kGroup, out + g * 8 * kGroup, zero, one);
  }

  // Kept inside the loop of run: as a call of its own, the registers it
  // shares with run would go through memory.
  template <std::size_t kSide>
  [[gnu::always_inline]] static inline void runGroups(const IdeaLanes& keys, const std::uint8_t* source,
                                                      std::uint8_t* target, V zero, V one) {
    V x1[kSide], x2[kSide], x3[kSide], x4[kSide];
    for (std::size_t s = 0; s < kSide; ++s) {
      V x[4];
      // Words are big-endian in the block, native in the lanes.
      for (std::size_t r = 0; r < 4; ++r) x[r] = S::swapBytes16(S::load(source + (4 * s + r) * S::kBytes));
      regroupWords<S>(x);
      x1[s] = x[0];
      x2[s] = x[1];
      x3[s] = x[2];
      x4[s] = x[3];
    }
    const Key* k = keys.subKeys;
    for (std::size_t round = 0; round < 8; ++round, k += 6) {
      for (std::size_t s = 0; s < kSide; ++s) {
        x1[s] = mul(x1[s], k[0], zero, one);
        x2[s] = S::add16(x2[s], S::loadRepeated(k[1].k));
        x3[s] = S::add16(x3[s], S::loadRepeated(k[2].k));
        x4[s] = mul(x4[s], k[3], zero, one);
        V t = mul(S::bitXor(x1[s], x3[s]), k[4], zero, one);
        const V u = mul(S::add16(S::bitXor(x2[s], x4[s]), t), k[5], zero, one);
        t = S::add16(t, u);
        x1[s] = S::bitXor(x1[s], u);
        x4[s] = S::bitXor(x4[s], t);
        // The middle words change places.
        const V newX2 = S::bitXor(x3[s], u);
        x3[s] = S::bitXor(x2[s], t);
        x2[s] = newX2;
      }
    }
    for (std::size_t s = 0; s < kSide; ++s) {
      // The output transformation undoes the last exchange.
      V x[4];
      x[0] = mul(x1[s], k[0], zero, one);
      x[1] = S::add16(x3[s], S::loadRepeated(k[1].k));
      x[2] = S::add16(x2[s], S::loadRepeated(k[2].k));
      x[3] = mul(x4[s], k[3], zero, one);
      regroupWords<S>(x);
      for (std::size_t r = 0; r < 4; ++r) S::store(target + (4 * s + r) * S::kBytes, S::swapBytes16(x[r]));
    }
  }
};

}  // namespace
}  // namespace qeb::simd
