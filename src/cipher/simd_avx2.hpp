#pragma once
// The register vocabulary of the many-block cipher forms (see
// simd_portable.hpp for the list) in 256-bit AVX2 registers. Included only
// by *_avx2.cpp files, which are compiled for AVX2 and run only when the
// processor has it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "cipher/lanes.hpp"

namespace qeb::simd {

struct Avx2 {
  using V = __m256i;
  static constexpr std::size_t kBytes = 32;

  static V load(const std::uint8_t* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(static_cast<const void*>(p)));
  }
  static void store(std::uint8_t* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(static_cast<void*>(p)), v); }
  static V zero() { return _mm256_setzero_si256(); }
  static V set8(std::uint8_t x) { return _mm256_set1_epi8(static_cast<char>(x)); }
  static V set16(std::uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  static V set64(std::uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
  // A prepared key entry: a whole register's worth, or 16 bytes repeated
  // in both halves (a single broadcast load). Read as if unaligned: the
  // stack of some targets keeps only 16-byte alignment, and the rounds
  // take the entry as a memory operand either way.
  static V loadRepeated(const Repeated<32>& entry) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(static_cast<const void*>(entry.bytes)));
  }
  static V loadRepeated(const Repeated<16>& entry) {
    return _mm256_broadcastsi128_si256(
        _mm_load_si128(static_cast<const __m128i*>(static_cast<const void*>(entry.bytes))));
  }

  static V bitXor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V bitAnd(V a, V b) { return _mm256_and_si256(a, b); }
  static V bitOr(V a, V b) { return _mm256_or_si256(a, b); }
  static V bitNot(V a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
  static V andNot(V a, V b) { return _mm256_andnot_si256(b, a); }  // a & ~b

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
  template <int n>
  static V shiftLeft64(V a) {
    return _mm256_slli_epi64(a, n);
  }
  template <int n>
  static V shiftRight64(V a) {
    return _mm256_srli_epi64(a, n);
  }
  // One step of a bit-matrix transpose in every 64-bit lane: bits c + D of
  // a trade places with bits c of b, by shifting one row onto the other
  // and blending 32-bit, 16-bit or 8-bit pieces (four operations where the
  // masked exchange takes six).
  template <int D>
  requires(D == 32 || D == 16 || D == 8) static void exchange64(V& a, V& b) {
    const V up = _mm256_slli_epi64(b, D);
    const V down = _mm256_srli_epi64(a, D);
    if constexpr (D == 32) {
      a = _mm256_blend_epi32(a, up, 0xAA);
      b = _mm256_blend_epi32(down, b, 0xAA);
    } else if constexpr (D == 16) {
      a = _mm256_blend_epi16(a, up, 0xAA);
      b = _mm256_blend_epi16(down, b, 0xAA);
    } else {
      const V oddBytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
      a = _mm256_blendv_epi8(a, up, oddBytes);
      b = _mm256_blendv_epi8(down, b, oddBytes);
    }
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
