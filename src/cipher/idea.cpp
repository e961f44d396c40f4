#include "cipher/idea.hpp"

#include <cassert>

#include "cipher/bytes.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

constexpr bool roundsSupported(int rounds) { return rounds >= 1 && rounds <= kIdeaRounds; }

constexpr std::size_t subKeyCount(int rounds) { return 6 * static_cast<std::size_t>(rounds) + 4; }

// Multiplication modulo 65537 on words below 65536, 0 standing for 65536:
// one 32-bit product and the low-minus-high correction, since
// 65536 = -1 (mod 65537). The product is 0 exactly when a factor is 0
// (65536); then the result is 1 - a - b. That case is rare, so one
// well-predicted test replaces the two on the chain of dependent steps.
//
// On x86-64 the correction is a 16-bit subtraction and an add of its
// borrow, on the zero-extended low half: the result is a clean 16-bit
// word without a further zero extension, one step less on CBC
// encryption's serial chain.
inline std::uint32_t mul(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t product = a * b;
  if (__builtin_expect(product == 0, 0)) return (1u - a - b) & 0xFFFFu;
  std::uint32_t lo = product & 0xFFFFu;
  const std::uint32_t hi = product >> 16;
#if defined(__x86_64__)
  asm("subw %w1, %w0\n\tadcw $0, %w0" : "+r"(lo) : "r"(hi) : "cc");
  return lo;
#else
  return (lo - hi + (lo < hi ? 1u : 0u)) & 0xFFFFu;
#endif
}

// (a + b) modulo 65536 for words below 65536; on x86-64 a 16-bit addition
// that leaves the zero upper half alone.
inline std::uint32_t add16(std::uint32_t a, std::uint32_t b) {
#if defined(__x86_64__)
  asm("addw %w1, %w0" : "+r"(a) : "r"(b) : "cc");
  return a;
#else
  return (a + b) & 0xFFFFu;
#endif
}

inline std::uint16_t negate(std::uint16_t x) { return static_cast<std::uint16_t>(-x); }

struct IdeaState {
  std::uint32_t x1, x2, x3, x4;
};

inline IdeaState loadState(const std::uint8_t* block) {
  return {load16_be(block), load16_be(block + 2), load16_be(block + 4), load16_be(block + 6)};
}

inline void ideaRound(IdeaState& s, const std::uint16_t* k) {
  const std::uint32_t x1 = mul(s.x1, k[0]);
  const std::uint32_t x2 = add16(s.x2, k[1]);
  const std::uint32_t x3 = add16(s.x3, k[2]);
  const std::uint32_t x4 = mul(s.x4, k[3]);
  std::uint32_t t = mul(x1 ^ x3, k[4]);
  const std::uint32_t u = mul(add16(x2 ^ x4, t), k[5]);
  t = add16(t, u);
  // The middle words change places.
  s = {x1 ^ u, x3 ^ u, x2 ^ t, x4 ^ t};
}

// The output transformation, which also undoes the last round's exchange.
inline void storeOutput(std::uint8_t* block, const IdeaState& s, const std::uint16_t* k) {
  store16_be(block, static_cast<std::uint16_t>(mul(s.x1, k[0])));
  store16_be(block + 2, static_cast<std::uint16_t>(s.x3 + k[1]));
  store16_be(block + 4, static_cast<std::uint16_t>(s.x2 + k[2]));
  store16_be(block + 6, static_cast<std::uint16_t>(mul(s.x4, k[3])));
}

// a (.) k + plus modulo 65536, for a below 65536, with no branch: the
// product modulo 65537 by the low-minus-high correction, where a product
// of 0 (a is 0, standing for 65536) takes the key's own case, 1 - k, as
// an addend beside `plus`, ready long before the product is. Folding an
// addition that follows the multiplication into its last step saves that
// addition's step on the chain.
inline std::uint32_t mulPlus(std::uint32_t a, const IdeaChainKeys::SubKey& k, std::uint32_t plus) {
  const std::uint32_t product = a * k.factor;
  const std::uint32_t whenZero = (0u - static_cast<std::uint32_t>(a == 0)) & k.oneMinusK;
  const std::uint32_t addend = whenZero + plus;
  std::uint32_t lo = product & 0xFFFFu;
  const std::uint32_t hi = product >> 16;
#if defined(__x86_64__) && defined(__GNUC__)
  asm("subw %w1, %w0\n\tadcw %w2, %w0" : "+r"(lo) : "r"(hi), "r"(addend) : "cc");
  return lo;
#else
  return (lo - hi + (lo < hi ? 1u : 0u) + addend) & 0xFFFFu;
#endif
}

// One round of the chain: the multiplications above, the addition of t to
// x2 ^ x4 folded into t's.
inline void chainRound(IdeaState& s, const IdeaChainKeys::SubKey* k) {
  const std::uint32_t x1 = mulPlus(s.x1, k[0], 0);
  const std::uint32_t x2 = add16(s.x2, k[1].factor);
  const std::uint32_t x3 = add16(s.x3, k[2].factor);
  const std::uint32_t x4 = mulPlus(s.x4, k[3], 0);
  const std::uint32_t e = x1 ^ x3;
  const std::uint32_t t = mulPlus(e, k[4], 0);
  const std::uint32_t u = mulPlus(mulPlus(e, k[4], x2 ^ x4), k[5], 0);
  const std::uint32_t t2 = add16(t, u);
  s = {x1 ^ u, x3 ^ u, x2 ^ t2, x4 ^ t2};
}

}  // namespace

std::uint16_t ideaMul(std::uint16_t a, std::uint16_t b) { return static_cast<std::uint16_t>(mul(a, b)); }

std::uint16_t ideaMulInverse(std::uint16_t x) {
  // Extended Euclid on 65537 and x. The cofactors never exceed 65536, so
  // keeping them modulo 65536 (16-bit words) loses nothing.
  if (x <= 1) return x;
  std::uint32_t a = x;
  std::uint32_t t1 = 65537u / a;
  std::uint32_t b = 65537u % a;
  if (b == 1) return static_cast<std::uint16_t>(1u - t1);
  std::uint32_t t0 = 1;
  for (;;) {
    std::uint32_t q = a / b;
    a %= b;
    t0 = (t0 + q * t1) & 0xFFFFu;
    if (a == 1) return static_cast<std::uint16_t>(t0);
    q = b / a;
    b %= a;
    t1 = (t1 + q * t0) & 0xFFFFu;
    if (b == 1) return static_cast<std::uint16_t>(1u - t1);
  }
}

void ideaKeySchedule(int rounds, int direction, std::span<const std::uint8_t, 16> key,
                     std::span<std::uint16_t> schedule) {
  assert(roundsSupported(rounds) && "IDEA round count must be 1 to 8");
  if (!roundsSupported(rounds)) return;
  const std::size_t count = subKeyCount(rounds);
  assert(schedule.size() >= count);
  if (schedule.size() < count) return;

  struct Work {
    std::uint16_t z[6 * kIdeaRounds + 4];
    std::uint64_t high, low;  // the 128-bit key register
  } w;
  w.high = (std::uint64_t{load32_be(key.data())} << 32) | load32_be(key.data() + 4);
  w.low = (std::uint64_t{load32_be(key.data() + 8)} << 32) | load32_be(key.data() + 12);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t word = i % 8;
    if (word == 0 && i != 0) {
      // Each group of eight is the previous 128 bits rotated left by 25.
      const std::uint64_t high = (w.high << 25) | (w.low >> 39);
      w.low = (w.low << 25) | (w.high >> 39);
      w.high = high;
    }
    const std::uint64_t half = word < 4 ? w.high : w.low;
    w.z[i] = static_cast<std::uint16_t>(half >> (48 - 16 * (word % 4)));
  }

  std::uint16_t* out = schedule.data();
  if (direction == 0) {
    for (std::size_t i = 0; i < count; ++i) out[i] = w.z[i];
  } else {
    const std::size_t r = static_cast<std::size_t>(rounds);
    const std::uint16_t* z = w.z;
    // Decryption round 1 undoes the output transformation; the others undo
    // encryption rounds r..2 with their two additive keys exchanged; each
    // takes the multiply-add keys of the encryption round before it.
    for (std::size_t d = 0; d <= r; ++d) {
      const std::size_t e = 6 * (r - d);  // input keys of the undone step
      std::uint16_t* dk = out + 6 * d;
      dk[0] = ideaMulInverse(z[e]);
      dk[1] = negate(z[d == 0 || d == r ? e + 1 : e + 2]);
      dk[2] = negate(z[d == 0 || d == r ? e + 2 : e + 1]);
      dk[3] = ideaMulInverse(z[e + 3]);
      if (d < r) {
        dk[4] = z[e - 2];
        dk[5] = z[e - 1];
      }
    }
  }
  secureWipeObject(w);
}

bool ideaChainKeys(std::span<const std::uint16_t> schedule, IdeaChainKeys& keys) {
  assert(schedule.size() >= subKeyCount(kIdeaRounds));
  if (schedule.size() < subKeyCount(kIdeaRounds)) return false;
  for (std::size_t i = 0; i < keys.subKeys.size(); ++i) {
    const std::uint32_t k = schedule[i];
    const bool multiplies = i % 6 == 0 || i % 6 == 3 || i % 6 == 4 || i % 6 == 5;
    keys.subKeys[i].factor = multiplies && k == 0 ? 65536u : k;
    keys.subKeys[i].oneMinusK = (1u - k) & 0xFFFFu;
  }
  return true;
}

std::uint64_t ideaChainBlock(const IdeaChainKeys& keys, std::uint64_t in) {
  IdeaState x = {static_cast<std::uint32_t>(in >> 48), static_cast<std::uint32_t>(in >> 32) & 0xFFFFu,
                 static_cast<std::uint32_t>(in >> 16) & 0xFFFFu, static_cast<std::uint32_t>(in) & 0xFFFFu};
  const IdeaChainKeys::SubKey* k = keys.subKeys.data();
  for (int round = 0; round < kIdeaRounds; ++round, k += 6) chainRound(x, k);
  // The output transformation, the middle words exchanged back.
  return (std::uint64_t{mulPlus(x.x1, k[0], 0)} << 48) | (std::uint64_t{add16(x.x3, k[1].factor)} << 32) |
         (std::uint64_t{add16(x.x2, k[2].factor)} << 16) | mulPlus(x.x4, k[3], 0);
}

void ideaBlock(int rounds, std::span<std::uint8_t, 8> block, std::span<const std::uint16_t> schedule) {
  ideaBlocks(rounds, block.data(), 1, schedule);
}

void ideaBlocks(int rounds, std::uint8_t* blocks, std::size_t count, std::span<const std::uint16_t> schedule) {
  assert(roundsSupported(rounds) && "IDEA round count must be 1 to 8");
  if (!roundsSupported(rounds)) return;
  assert(schedule.size() >= subKeyCount(rounds));
  if (schedule.size() < subKeyCount(rounds)) return;
  const std::size_t r = static_cast<std::size_t>(rounds);
  const std::uint16_t* keys = schedule.data();

  // Two blocks at a time: their rounds are independent, so the processor
  // overlaps the two chains of multiplications.
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    IdeaState a = loadState(blocks + 8 * i);
    IdeaState b = loadState(blocks + 8 * i + 8);
    const std::uint16_t* k = keys;
    for (std::size_t round = 0; round < r; ++round, k += 6) {
      ideaRound(a, k);
      ideaRound(b, k);
    }
    storeOutput(blocks + 8 * i, a, k);
    storeOutput(blocks + 8 * i + 8, b, k);
  }
  for (; i < count; ++i) {
    IdeaState x = loadState(blocks + 8 * i);
    const std::uint16_t* k = keys;
    for (std::size_t round = 0; round < r; ++round, k += 6) ideaRound(x, k);
    storeOutput(blocks + 8 * i, x, k);
  }
}

}  // namespace qeb
