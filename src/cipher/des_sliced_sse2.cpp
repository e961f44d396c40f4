// Bitsliced DES in SSE2 registers: 128 blocks per group.
#include <emmintrin.h>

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
  __m128i v;

  using Key = Word;
  static constexpr std::size_t kLanes = 2;

  static Word broadcast(std::uint64_t pattern) {
    return {_mm_set1_epi64x(static_cast<long long>(pattern))};
  }
  static Word keyFromBit(std::uint32_t bit) { return {_mm_set1_epi32(-static_cast<int>(bit))}; }
  static Word fromKey(Word key) { return key; }
  template <int S>
  static Word shr(Word a) {
    return {_mm_srli_epi64(a.v, S)};
  }
  template <int S>
  static Word shl(Word a) {
    return {_mm_slli_epi64(a.v, S)};
  }
  // Two consecutive blocks, one per 64-bit lane (x86 is little-endian).
  static Word load(const std::uint8_t* p) {
    __m128i v;
    std::memcpy(&v, p, sizeof v);
    return {v};
  }
  static void store(std::uint8_t* p, Word w) { std::memcpy(p, &w.v, sizeof w.v); }
};

inline Word operator^(Word a, Word b) { return {_mm_xor_si128(a.v, b.v)}; }
inline Word operator&(Word a, Word b) { return {_mm_and_si128(a.v, b.v)}; }
inline Word operator|(Word a, Word b) { return {_mm_or_si128(a.v, b.v)}; }
inline Word operator~(Word a) { return {_mm_xor_si128(a.v, _mm_set1_epi32(-1))}; }
inline Word andNot(Word a, Word b) { return {_mm_andnot_si128(b.v, a.v)}; }

constexpr std::size_t kGroupBlocks = 64 * Word::kLanes;

}  // namespace

void desSlicedBlocksSse2(const DesSchedule& schedule, std::uint8_t* blocks, std::size_t count) {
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
