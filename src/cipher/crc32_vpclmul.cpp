// Built with AVX2 and the wide carry-less multiplication enabled; called
// only where the processor has both.
#include <immintrin.h>

#include "cipher/crc32_fold.hpp"

namespace qeb {

namespace {

// As in crc32_clmul.cpp, with the distance of eight 128-bit units folded
// at once: each 256-bit register holds two units side by side.
constexpr long long kFold1024Low = 0x1e88ef372, kFold1024High = 0x14a7fe880;
constexpr long long kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr long long kFold32 = 0x163cd6124;
constexpr long long kPolynomial = 0x1db710641, kQuotient = 0x1f7011641;

inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m256i load256(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

inline __m128i fold(__m128i x, __m128i constants, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00), _mm_clmulepi64_si128(x, constants, 0x11)), next);
}

inline __m256i fold256(__m256i x, __m256i constants, __m256i next) {
  return _mm256_xor_si256(
      _mm256_xor_si256(_mm256_clmulepi64_epi128(x, constants, 0x00), _mm256_clmulepi64_epi128(x, constants, 0x11)),
      next);
}

}  // namespace

std::uint32_t crc32FoldWide(std::uint32_t state, const std::uint8_t* p, std::size_t size) {
  // Four registers side by side, 128 bytes a step; then their eight units
  // folded into one, in order.
  __m256i y[4];
  y[0] = _mm256_xor_si256(load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(state))));
  for (std::size_t i = 1; i < 4; ++i) y[i] = load256(p + 32 * i);
  p += 128;
  size -= 128;
  const __m256i by1024 = _mm256_set_epi64x(kFold1024High, kFold1024Low, kFold1024High, kFold1024Low);
  for (; size >= 128; size -= 128, p += 128)
    for (std::size_t i = 0; i < 4; ++i) y[i] = fold256(y[i], by1024, load256(p + 32 * i));
  const __m128i by128 = _mm_set_epi64x(kFold128High, kFold128Low);
  __m128i x1 = fold(_mm256_castsi256_si128(y[0]), by128, _mm256_extracti128_si256(y[0], 1));
  for (int i = 1; i < 4; ++i) {
    x1 = fold(x1, by128, _mm256_castsi256_si128(y[i]));
    x1 = fold(x1, by128, _mm256_extracti128_si256(y[i], 1));
  }
  for (; size >= 16; size -= 16, p += 16) x1 = fold(x1, by128, load(p));

  // 128 bits to 64, then to 32, then the remainder, as the narrow form.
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
