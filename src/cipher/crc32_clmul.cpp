// Built with the carry-less multiplication and SSE4.1 enabled; called only
// where the processor has both.
#include <immintrin.h>

#include "cipher/crc32_fold.hpp"

namespace qeb {

namespace {

// The reflected CRC-32's folding constants: x^k modulo its polynomial for
// the distances folded over (4 x 128 bits, 128 bits, 64 and 32 bits), and
// for the final reduction the polynomial and its quotient of x^64.
constexpr long long kFold512Low = 0x154442bd4, kFold512High = 0x1c6e41596;
constexpr long long kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr long long kFold32 = 0x163cd6124;
constexpr long long kPolynomial = 0x1db710641, kQuotient = 0x1f7011641;

inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// x carried 128 bits (or 512) on, by its two halves, and the next unit added.
inline __m128i fold(__m128i x, __m128i constants, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00), _mm_clmulepi64_si128(x, constants, 0x11)), next);
}

}  // namespace

std::uint32_t crc32Fold(std::uint32_t state, const std::uint8_t* p, std::size_t size) {
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  size -= 64;
  // Four registers side by side, so that the multiplications overlap.
  const __m128i by512 = _mm_set_epi64x(kFold512High, kFold512Low);
  for (; size >= 64; size -= 64, p += 64) {
    x1 = fold(x1, by512, load(p));
    x2 = fold(x2, by512, load(p + 16));
    x3 = fold(x3, by512, load(p + 32));
    x4 = fold(x4, by512, load(p + 48));
  }
  const __m128i by128 = _mm_set_epi64x(kFold128High, kFold128Low);
  x1 = fold(x1, by128, x2);
  x1 = fold(x1, by128, x3);
  x1 = fold(x1, by128, x4);
  for (; size >= 16; size -= 16, p += 16) x1 = fold(x1, by128, load(p));

  // 128 bits to 64, then to 32 with 32 zero bits appended, then the
  // remainder by Barrett reduction.
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, by128, 0x10));
  const __m128i rest = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, kFold32), 0x00), rest);
  const __m128i reduction = _mm_set_epi64x(kQuotient, kPolynomial);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), reduction, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), reduction, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

}  // namespace qeb
