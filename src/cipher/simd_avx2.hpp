#pragma once
// The 256-bit register operations that the wide cipher forms are written
// in, for the AVX2 instruction set. Included only by *_avx2.cpp files,
// which are compiled for AVX2 and run only when the processor has it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace qeb::simd {

struct Avx2 {
  using V = __m256i;
  static constexpr std::size_t kBytes = 32;

  static V load(const std::uint8_t* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(static_cast<const void*>(p)));
  }
  static void store(std::uint8_t* p, V v) {
    _mm256_storeu_si256(static_cast<__m256i*>(static_cast<void*>(p)), v);
  }
  static V zero() { return _mm256_setzero_si256(); }
  static V set8(std::uint8_t x) { return _mm256_set1_epi8(static_cast<char>(x)); }
  static V set16(std::uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }

  static V bitXor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V bitAnd(V a, V b) { return _mm256_and_si256(a, b); }
  static V bitOr(V a, V b) { return _mm256_or_si256(a, b); }

  static V add8(V a, V b) { return _mm256_add_epi8(a, b); }
  static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V subSat16(V a, V b) { return _mm256_subs_epu16(a, b); }
  static V equal16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
  static V mulLow16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V mulHigh16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  template <int n>
  static V shiftRight16(V a) {
    return _mm256_srli_epi16(a, n);
  }
  static V swapBytes16(V a) {
    const V order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,  //
                                     1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    return _mm256_shuffle_epi8(a, order);
  }

  // Interleave the low (high) halves of each 128-bit lane, element width
  // 8, 16, 32 or 64 bits.
  template <int bits>
  static V unpackLow(V a, V b) {
    if constexpr (bits == 8) return _mm256_unpacklo_epi8(a, b);
    if constexpr (bits == 16) return _mm256_unpacklo_epi16(a, b);
    if constexpr (bits == 32) return _mm256_unpacklo_epi32(a, b);
    if constexpr (bits == 64) return _mm256_unpacklo_epi64(a, b);
  }
  template <int bits>
  static V unpackHigh(V a, V b) {
    if constexpr (bits == 8) return _mm256_unpackhi_epi8(a, b);
    if constexpr (bits == 16) return _mm256_unpackhi_epi16(a, b);
    if constexpr (bits == 32) return _mm256_unpackhi_epi32(a, b);
    if constexpr (bits == 64) return _mm256_unpackhi_epi64(a, b);
  }
};

}  // namespace qeb::simd
