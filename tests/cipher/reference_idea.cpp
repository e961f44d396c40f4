/*
 * Computes IDEA on 16-bit words, where a zero word stands for 65536 in multiplications. The key
 * schedule yields 6 * rounds + 4 words; for deciphering it turns them into inverses and negatives
 * in reverse round order. The block function uses six words in each round and four in the closing
 * step, and so serves both directions.
 */
#include "cipher/reference_idea.hpp"

#include <vector>

namespace qeb::test {
namespace {

std::uint64_t asNumber(std::uint16_t x) { return x == 0 ? 65536 : x; }
std::uint16_t asWord(std::uint64_t v) { return static_cast<std::uint16_t>(v == 65536 ? 0 : v); }
std::uint16_t neg(std::uint16_t x) { return static_cast<std::uint16_t>(65536 - x); }
std::uint16_t add(std::uint32_t a, std::uint32_t b) { return static_cast<std::uint16_t>(a + b); }

}  // namespace

// The product needs 64 bits, since 65536 * 65536 is 2^32. Two zero words give 1, because 65536 is
// -1 modulo 65537.
std::uint16_t referenceIdeaMul(std::uint16_t a, std::uint16_t b) { return asWord(asNumber(a) * asNumber(b) % 65537); }

std::uint16_t referenceIdeaInverse(std::uint16_t x) {
  // 65537 is prime: x^(65537 - 2) is the inverse.
  std::uint64_t result = 1, base = asNumber(x);
  // Square and multiply, one exponent bit at a time. 2 gives 32769, as their product 65538 leaves
  // 1; 0 stands for -1 and is its own inverse.
  for (unsigned e = 65535; e != 0; e >>= 1) {
    if (e & 1) result = result * base % 65537;
    base = base * base % 65537;
  }
  return asWord(result);
}

void referenceIdeaKeySchedule(int rounds, int direction, const std::uint8_t* key, std::uint16_t* schedule) {
  const int count = 6 * rounds + 4;
  bool bits[128];
  for (int i = 0; i < 128; ++i) bits[i] = (key[i / 8] >> (7 - i % 8)) & 1;
  std::vector<std::uint16_t> z;
  while (static_cast<int>(z.size()) < count) {
    // The first eight words are the key itself, so the register turns only before the ninth, the
    // seventeenth and so on: six times for the 52 words of 8 rounds.
    if (!z.empty() && z.size() % 8 == 0) {
      for (int step = 0; step < 25; ++step) {
        const bool first = bits[0];
        for (int i = 0; i < 127; ++i) bits[i] = bits[i + 1];
        bits[127] = first;
      }
    }
    const int w = static_cast<int>(z.size() % 8);
    unsigned v = 0;
    for (int i = 0; i < 16; ++i) v = (v << 1) | (bits[16 * w + i] ? 1u : 0u);
    z.push_back(static_cast<std::uint16_t>(v));
  }
  if (direction == 0) {
    for (int i = 0; i < count; ++i) schedule[i] = z[static_cast<std::size_t>(i)];
    return;
  }
  const int R = rounds;
  auto Z = [&](int i) { return z[static_cast<std::size_t>(i)]; };
  std::uint16_t* out = schedule;
  // Decryption round 1.
  *out++ = referenceIdeaInverse(Z(6 * R));
  *out++ = neg(Z(6 * R + 1));
  *out++ = neg(Z(6 * R + 2));
  *out++ = referenceIdeaInverse(Z(6 * R + 3));
  *out++ = Z(6 * R - 2);
  *out++ = Z(6 * R - 1);
  for (int r = 2; r <= R; ++r) {
    const int e = R + 2 - r;  // encryption round whose input keys are undone
    // The two negated keys change places because x2 and x3 are exchanged between rounds. With R =
    // 8 and r = 2 the words used are 42, 44, 43, 45, then 40 and 41.
    const int base = 6 * e - 6;
    *out++ = referenceIdeaInverse(Z(base));
    *out++ = neg(Z(base + 2));
    *out++ = neg(Z(base + 1));
    *out++ = referenceIdeaInverse(Z(base + 3));
    const int m = 6 * (R + 1 - r) - 6;  // encryption round R + 1 - r
    *out++ = Z(m + 4);
    *out++ = Z(m + 5);
  }
  *out++ = referenceIdeaInverse(Z(0));
  *out++ = neg(Z(1));
  *out++ = neg(Z(2));
  *out++ = referenceIdeaInverse(Z(3));
}

void referenceIdeaBlock(int rounds, std::uint8_t* block, const std::uint16_t* schedule) {
  auto rd = [&](int i) { return static_cast<std::uint16_t>((block[2 * i] << 8) | block[2 * i + 1]); };
  std::uint16_t x1 = rd(0), x2 = rd(1), x3 = rd(2), x4 = rd(3);
  const std::uint16_t* k = schedule;
  for (int r = 0; r < rounds; ++r, k += 6) {
    x1 = referenceIdeaMul(x1, k[0]);
    x2 = add(x2, k[1]);
    x3 = add(x3, k[2]);
    x4 = referenceIdeaMul(x4, k[3]);
    std::uint16_t t = referenceIdeaMul(static_cast<std::uint16_t>(x1 ^ x3), k[4]);
    const std::uint16_t u = referenceIdeaMul(add(x2 ^ x4, t), k[5]);
    t = add(t, u);
    // u goes into x1 and x3, t into x2 and x4, so x1 ^ x3 and x2 ^ x4 keep their values. That is
    // why deciphering reuses k[4] and k[5] unchanged.
    x1 = static_cast<std::uint16_t>(x1 ^ u);
    x4 = static_cast<std::uint16_t>(x4 ^ t);
    const std::uint16_t newX2 = static_cast<std::uint16_t>(x3 ^ u);
    x3 = static_cast<std::uint16_t>(x2 ^ t);
    x2 = newX2;
  }
  // x3 comes before x2 here to cancel the exchange made by the last round.
  const std::uint16_t y[4] = {referenceIdeaMul(x1, k[0]), add(x3, k[1]), add(x2, k[2]), referenceIdeaMul(x4, k[3])};
  for (int i = 0; i < 4; ++i) {
    block[2 * i] = static_cast<std::uint8_t>(y[i] >> 8);
    block[2 * i + 1] = static_cast<std::uint8_t>(y[i]);
  }
}

}  // namespace qeb::test
