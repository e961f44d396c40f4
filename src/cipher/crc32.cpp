#include "cipher/crc32.hpp"

#include <array>

#include "cipher/bytes.hpp"
#include "cipher/crc32_fold.hpp"

namespace qeb {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;  // reflected: x^0 is bit 31

// Table k gives the CRC of a byte followed by k zero bytes.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < t.size(); ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = makeTables();

std::uint32_t slicedState(std::uint32_t state, const std::uint8_t* p, std::size_t n) {
  const Tables& t = kTables;
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t one = load32_le(p) ^ state;
    const std::uint32_t two = load32_le(p + 4);
    state = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^ t[3][two & 0xFF] ^
            t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
  }
  for (; n > 0; --n, ++p) state = (state >> 8) ^ t[0][(state ^ *p) & 0xFF];
  return state;
}

// Polynomials modulo the CRC's, in its reflected form. The product of a
// and b.
constexpr std::uint32_t multiplyModulo(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if ((a & m) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(2^k) for k = 0 .. 63: x^(8n) is the product of those whose bits n has.
constexpr std::array<std::uint32_t, 64> makePowers() {
  std::array<std::uint32_t, 64> powers{};
  powers[0] = 1u << 30;  // x^1
  for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = multiplyModulo(powers[k - 1], powers[k - 1]);
  return powers;
}

constexpr std::array<std::uint32_t, 64> kPowers = makePowers();

// x^(8 * bytes): what `bytes` zero bytes do to a CRC register.
std::uint32_t shiftByBytes(std::uint64_t bytes) {
  std::uint32_t p = 1u << 31;  // x^0
  for (std::size_t k = 3; bytes != 0 && k < kPowers.size(); bytes >>= 1, ++k)
    if ((bytes & 1) != 0) p = multiplyModulo(kPowers[k], p);
  return p;
}

// The folding forms pay from a few units on.
constexpr std::size_t kSmallestFold = 64;
constexpr std::size_t kSmallestWideFold = 256;

bool detectFolding() {
#if defined(QEB_X86_64)
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

// The 256-bit multiplication, on the AVX2 path.
bool detectWideFolding() {
#if defined(QEB_X86_64)
  __builtin_cpu_init();
  return detectFolding() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
#else
  return false;
#endif
}

bool foldsWide() {
  static const bool wide = detectWideFolding();
  return wide;
}

}  // namespace

bool crc32FoldsOnThisProcessor() {
  static const bool folds = detectFolding();
  return folds;
}

std::uint32_t crc32On(CipherPath path, std::span<const std::uint8_t> data, std::uint32_t crc) {
  std::uint32_t state = ~crc;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
#if defined(QEB_X86_64)
  if (path != CipherPath::portable && n >= kSmallestFold && cipherPathAvailable(path) && crc32FoldsOnThisProcessor()) {
    const std::size_t folded = n & ~std::size_t{15};
    state = path == CipherPath::avx2 && folded >= kSmallestWideFold && foldsWide() ? crc32FoldWide(state, p, folded)
                                                                                   : crc32Fold(state, p, folded);
    p += folded;
    n -= folded;
  }
#else
  (void)path;
#endif
  return ~slicedState(state, p, n);
}

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
  return crc32On(activeCipherPath(), data, crc);
}

std::uint32_t crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  return multiplyModulo(shiftByBytes(secondLength), first) ^ second;
}

}  // namespace qeb
