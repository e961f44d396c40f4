#pragma once
// The register vocabulary of the many-block cipher forms (see
// simd_portable.hpp for the list) in 128-bit SSE2 registers. Included only
// by *_sse2.cpp files.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "cipher/lanes.hpp"

namespace qeb::simd {

struct Sse2 {
  using V = __m128i;
  static constexpr std::size_t kBytes = 16;

  static V load(const std::uint8_t* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(p)));
  }
  static void store(std::uint8_t* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(static_cast<void*>(p)), v); }
  static V zero() { return _mm_setzero_si128(); }
  static V set8(std::uint8_t x) { return _mm_set1_epi8(static_cast<char>(x)); }
  static V set16(std::uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
  static V set64(std::uint64_t x) { return _mm_set1_epi64x(static_cast<long long>(x)); }
  // A prepared key entry, its first 16 bytes.
  template <std::size_t N>
  requires(N >= 16) static V loadRepeated(const Repeated<N>& entry) {
    return _mm_load_si128(static_cast<const __m128i*>(static_cast<const void*>(entry.bytes)));
  }

  static V bitXor(V a, V b) { return _mm_xor_si128(a, b); }
  static V bitAnd(V a, V b) { return _mm_and_si128(a, b); }
  static V bitOr(V a, V b) { return _mm_or_si128(a, b); }
  static V bitNot(V a) { return _mm_xor_si128(a, _mm_set1_epi32(-1)); }
  static V andNot(V a, V b) { return _mm_andnot_si128(b, a); }  // a & ~b

  static V add8(V a, V b) { return _mm_add_epi8(a, b); }
  static V add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V subSat16(V a, V b) { return _mm_subs_epu16(a, b); }
  static V equal16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
  static V mulLow16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V mulHigh16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  template <int n>
  static V shiftRight16(V a) {
    return _mm_srli_epi16(a, n);
  }
  template <int n>
  static V shiftLeft64(V a) {
    return _mm_slli_epi64(a, n);
  }
  template <int n>
  static V shiftRight64(V a) {
    return _mm_srli_epi64(a, n);
  }
  // Exchanges the two bytes of every 16-bit lane.
  static V swapBytes16(V a) { return _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8)); }

  // Interleave the low (high) halves of each 128-bit lane, element width
  // 8, 16, 32 or 64 bits.
  template <int bits>
  static V unpackLow(V a, V b) {
    if constexpr (bits == 8) return _mm_unpacklo_epi8(a, b);
    if constexpr (bits == 16) return _mm_unpacklo_epi16(a, b);
    if constexpr (bits == 32) return _mm_unpacklo_epi32(a, b);
    if constexpr (bits == 64) return _mm_unpacklo_epi64(a, b);
  }
  template <int bits>
  static V unpackHigh(V a, V b) {
    if constexpr (bits == 8) return _mm_unpackhi_epi8(a, b);
    if constexpr (bits == 16) return _mm_unpackhi_epi16(a, b);
    if constexpr (bits == 32) return _mm_unpackhi_epi32(a, b);
    if constexpr (bits == 64) return _mm_unpackhi_epi64(a, b);
  }
};

}  // namespace qeb::simd
