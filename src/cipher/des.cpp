#include "cipher/des.hpp"

#include <bit>

#include "cipher/bytes.hpp"
#include "cipher/des_tables.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

using des::finalPermutation;
using des::initialPermutation;

// PC-1 as published: key bits (from 1, most significant bit of byte 0
// first) for C(1)..C(28), then D(1)..D(28).
constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4,
};

// PC-2 as published: bits of C (1-28) and D (29-56) for sub-key bits 1-48.
constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

constexpr std::uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint32_t rotl(std::uint32_t v, int n) { return std::rotl(v, n); }

// Each box's output already passed through P. The halves are kept rotated
// left by one place during the rounds (so that every S-box input group is
// six contiguous bits of a byte-aligned field), and so are these entries.
// Each box has 256 entries, one per value of the whole byte its six bits
// sit in, so that a look-up takes the byte as it is: the two bits above
// the box's six (neighbouring input bits) do not change the entry.
struct SBoxPTable {
  std::uint32_t entries[8][256];
};

constexpr SBoxPTable makeSBoxPTable() {
  SBoxPTable table{};
  for (int box = 0; box < 8; ++box)
    for (int byte = 0; byte < 256; ++byte) table.entries[box][byte] = rotl(des::sBoxThroughP(box, byte & 63), 1);
  return table;
}

alignas(64) constexpr SBoxPTable kSBoxP = makeSBoxPTable();

// Keeps a value as computed, so that the compiler does not regroup the XORs
// below into one long chain: their grouping is what keeps a round short
// when one block's rounds run back to back (CBC encryption).
inline std::uint32_t settled(std::uint32_t v) {
#if defined(__GNUC__)
  asm("" : "+r"(v));
#endif
  return v;
}

// The round function's table part: `oddBoxes` holds the keyed inputs of
// boxes 1, 3, 5, 7 and `evenBoxes` those of 2, 4, 6, 8, one box in the low
// six bits of each byte. The XORs pair up as a tree so that the round waits
// for the slowest look-up plus a few steps, not for a chain of eight.
inline std::uint32_t lookUp(std::uint32_t oddBoxes, std::uint32_t evenBoxes) {
  const auto& sp = kSBoxP.entries;
  const std::uint32_t x0 = sp[0][oddBoxes >> 24] ^ sp[2][(oddBoxes >> 16) & 255];
  const std::uint32_t x1 = sp[4][(oddBoxes >> 8) & 255] ^ sp[6][oddBoxes & 255];
  const std::uint32_t x2 = sp[1][evenBoxes >> 24] ^ sp[3][(evenBoxes >> 16) & 255];
  const std::uint32_t x3 = sp[5][(evenBoxes >> 8) & 255] ^ sp[7][evenBoxes & 255];
  return settled(settled(x0 ^ x1) ^ settled(x2 ^ x3));
}

// One round's step on the half that the previous round's output `f` goes
// into: that half becomes half ^ f, and f becomes this round's output from
// it. The key is applied to the old half and the rotated f is XORed in
// afterwards (rotation distributes over XOR), so that only two operations
// stand between one round's look-ups and the next.
inline void roundStep(std::uint32_t& half, std::uint32_t& f, const std::uint32_t* key) {
  const std::uint32_t oddBoxes = settled(std::rotr(half, 4) ^ key[0]) ^ std::rotr(f, 4);
  const std::uint32_t evenBoxes = settled(half ^ key[1]) ^ f;
  half ^= f;
  f = lookUp(oddBoxes, evenBoxes);
}

// The sixteen rounds on halves already through the initial permutation,
// without the final exchange: afterwards `left` holds L16 and `right` R16.
inline void sixteenRounds(const std::uint32_t* k, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t f = lookUp(std::rotr(right, 4) ^ k[0], right ^ k[1]);
  for (std::size_t r = 2; r < 30; r += 4) {
    roundStep(left, f, k + r);
    roundStep(right, f, k + r + 2);
  }
  roundStep(left, f, k + 30);
  right ^= f;
}

// Two independent blocks round by round, so that the processor overlaps
// their chains of look-ups.
inline void sixteenRoundsTwice(const std::uint32_t* k, std::uint32_t& leftA, std::uint32_t& rightA,
                               std::uint32_t& leftB, std::uint32_t& rightB) {
  std::uint32_t fA = lookUp(std::rotr(rightA, 4) ^ k[0], rightA ^ k[1]);
  std::uint32_t fB = lookUp(std::rotr(rightB, 4) ^ k[0], rightB ^ k[1]);
  for (std::size_t r = 2; r < 30; r += 4) {
    roundStep(leftA, fA, k + r);
    roundStep(leftB, fB, k + r);
    roundStep(rightA, fA, k + r + 2);
    roundStep(rightB, fB, k + r + 2);
  }
  roundStep(leftA, fA, k + 30);
  roundStep(leftB, fB, k + 30);
  rightA ^= fA;
  rightB ^= fB;
}

}  // namespace

void desKeyParity(std::span<std::uint8_t, 8> key) {
  for (std::uint8_t& byte : key) {
    const auto low = static_cast<std::uint8_t>(byte & 0x7Fu);
    byte = (std::popcount(low) % 2 == 0) ? static_cast<std::uint8_t>(low | 0x80u) : low;
  }
}

void desKeySchedule(int direction, std::span<const std::uint8_t, 8> key, DesSchedule& schedule) {
  struct Work {
    std::uint8_t prepared[8];
    std::uint64_t keyBits;
    std::uint64_t cd;
    std::uint32_t c, d, w0, w1;
  } w{};
  for (std::size_t i = 0; i < 8; ++i) w.prepared[i] = key[i];
  desKeyParity(w.prepared);
  w.keyBits = (std::uint64_t{load32_be(w.prepared)} << 32) | load32_be(w.prepared + 4);

  for (int i = 0; i < 28; ++i) {
    w.c = (w.c << 1) | static_cast<std::uint32_t>((w.keyBits >> (64 - kPermutedChoice1[i])) & 1u);
    w.d = (w.d << 1) | static_cast<std::uint32_t>((w.keyBits >> (64 - kPermutedChoice1[28 + i])) & 1u);
  }
  for (std::size_t round = 0; round < 16; ++round) {
    const int shift = kKeyShifts[round];
    w.c = ((w.c << shift) | (w.c >> (28 - shift))) & 0x0FFFFFFFu;
    w.d = ((w.d << shift) | (w.d >> (28 - shift))) & 0x0FFFFFFFu;
    w.cd = (std::uint64_t{w.c} << 28) | w.d;
    w.w0 = 0;
    w.w1 = 0;
    for (int j = 0; j < 24; ++j) {
      w.w0 = (w.w0 << 1) | static_cast<std::uint32_t>((w.cd >> (56 - kPermutedChoice2[j])) & 1u);
      w.w1 = (w.w1 << 1) | static_cast<std::uint32_t>((w.cd >> (56 - kPermutedChoice2[24 + j])) & 1u);
    }
    auto& out = schedule.roundKeys[direction == 0 ? round : 15 - round];
    out[0] = w.w0;
    out[1] = w.w1;
  }
  secureWipeObject(w);
}

void desPrepareRounds(const DesSchedule& schedule, DesRoundKeys& rounds) {
  for (std::size_t r = 0; r < 16; ++r) {
    const std::uint32_t w0 = schedule.roundKeys[r][0];
    const std::uint32_t w1 = schedule.roundKeys[r][1];
    // Word 0 holds the inputs of boxes 1-4 and word 1 those of boxes 5-8,
    // six bits each from the top; the rounds want boxes 1, 3, 5, 7 in one
    // word and 2, 4, 6, 8 in the other, one box per byte.
    rounds.words[2 * r] = (((w0 >> 18) & 63) << 24) | (((w0 >> 6) & 63) << 16) | (((w1 >> 18) & 63) << 8) |
                          ((w1 >> 6) & 63);
    rounds.words[2 * r + 1] = (((w0 >> 12) & 63) << 24) | ((w0 & 63) << 16) | (((w1 >> 12) & 63) << 8) | (w1 & 63);
  }
}

void desRunBlocks(const DesRoundKeys& rounds, std::uint8_t* blocks, std::size_t count) {
  const std::uint32_t* k = rounds.words.data();
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    std::uint8_t* a = blocks + 8 * i;
    std::uint8_t* b = a + 8;
    std::uint32_t leftA = load32_be(a), rightA = load32_be(a + 4);
    std::uint32_t leftB = load32_be(b), rightB = load32_be(b + 4);
    initialPermutation(leftA, rightA);
    initialPermutation(leftB, rightB);
    sixteenRoundsTwice(k, leftA, rightA, leftB, rightB);
    finalPermutation(rightA, leftA);
    finalPermutation(rightB, leftB);
    store32_be(a, rightA);
    store32_be(a + 4, leftA);
    store32_be(b, rightB);
    store32_be(b + 4, leftB);
  }
  for (; i < count; ++i) {
    std::uint8_t* block = blocks + 8 * i;
    std::uint32_t left = load32_be(block);
    std::uint32_t right = load32_be(block + 4);
    initialPermutation(left, right);
    sixteenRounds(k, left, right);
    // The output takes R16 before L16.
    finalPermutation(right, left);
    store32_be(block, right);
    store32_be(block + 4, left);
  }
}

void desBlock(std::span<std::uint8_t, 8> block, const DesSchedule& schedule) { desBlocks(block.data(), 1, schedule); }

void desBlocks(std::uint8_t* blocks, std::size_t count, const DesSchedule& schedule) {
  DesRoundKeys rounds;
  desPrepareRounds(schedule, rounds);
  desRunBlocks(rounds, blocks, count);
  secureWipeObject(rounds);
}

}  // namespace qeb
