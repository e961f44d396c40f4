// Bitsliced DES in AVX2 registers: 256 blocks per group.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/des.hpp"
#include "cipher/des_bitslice.hpp"
#include "cipher/des_sliced.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

struct Word {
  __m256i v;

  // Round-key words as 64-bit patterns, broadcast at each use: a quarter of
  // the memory of whole registers (the table stays well inside the first
  // level cache beside the group), and the broadcast is a single load.
  using Key = std::uint64_t;
  static constexpr std::size_t kLanes = 4;

  static Word broadcast(std::uint64_t pattern) {
    return {_mm256_set1_epi64x(static_cast<long long>(pattern))};
  }
  static Key keyFromBit(std::uint32_t bit) { return 0 - std::uint64_t{bit}; }
  static Word fromKey(Key key) { return {_mm256_set1_epi64x(static_cast<long long>(key))}; }
  template <int S>
  static Word shr(Word a) {
    return {_mm256_srli_epi64(a.v, S)};
  }
  template <int S>
  static Word shl(Word a) {
    return {_mm256_slli_epi64(a.v, S)};
  }
  // One transpose step: bits c + D of a trade places with bits c of b in
  // every 64-bit lane, by shifting one row onto the other and blending
  // 32-bit, 16-bit or 8-bit pieces.
  template <int D>
    requires(D == 32 || D == 16 || D == 8)
  static void exchange(Word& a, Word& b) {
    const __m256i up = _mm256_slli_epi64(b.v, D);
    const __m256i down = _mm256_srli_epi64(a.v, D);
    if constexpr (D == 32) {
      a.v = _mm256_blend_epi32(a.v, up, 0xAA);
      b.v = _mm256_blend_epi32(down, b.v, 0xAA);
    } else if constexpr (D == 16) {
      a.v = _mm256_blend_epi16(a.v, up, 0xAA);
      b.v = _mm256_blend_epi16(down, b.v, 0xAA);
    } else {
      const __m256i oddBytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
      a.v = _mm256_blendv_epi8(a.v, up, oddBytes);
      b.v = _mm256_blendv_epi8(down, b.v, oddBytes);
    }
  }
  // Four consecutive blocks, one per 64-bit lane (x86 is little-endian).
  static Word load(const std::uint8_t* p) {
    __m256i v;
    std::memcpy(&v, p, sizeof v);
    return {v};
  }
  static void store(std::uint8_t* p, Word w) { std::memcpy(p, &w.v, sizeof w.v); }
};

inline Word operator^(Word a, Word b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline Word operator&(Word a, Word b) { return {_mm256_and_si256(a.v, b.v)}; }
inline Word operator|(Word a, Word b) { return {_mm256_or_si256(a.v, b.v)}; }
inline Word operator~(Word a) { return {_mm256_xor_si256(a.v, _mm256_set1_epi32(-1))}; }
inline Word andNot(Word a, Word b) { return {_mm256_andnot_si256(b.v, a.v)}; }

constexpr std::size_t kGroupBlocks = 64 * Word::kLanes;

}  // namespace

void desSlicedBlocksAvx2(const DesSchedule& schedule, std::uint8_t* blocks, std::size_t count) {
  const std::size_t groups = count / kGroupBlocks;
  if (groups > 0) {
    des_bitslice::SlicedKeys<Word> keys;
    des_bitslice::expandKeys(schedule, keys);
    des_bitslice::runGroups(keys, blocks, groups);
    secureWipeObject(keys);
  }
  const std::size_t done = groups * kGroupBlocks;
  if (done < count) desBlocks(blocks + 8 * done, count - done, schedule);
}

}  // namespace qeb
