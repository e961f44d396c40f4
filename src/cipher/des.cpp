#include "cipher/des.hpp"

#include <algorithm>
#include <bit>

#include "cipher/bytes.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

// The eight S-boxes as published: box, row, column.
constexpr std::uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// P as published: output bit k (from 1, most significant first) is bit
// kPermutation[k-1] of the S-box output.
constexpr std::uint8_t kPermutation[32] = {
    16, 7,  20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8,  24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// PC-1 as published: key bits (from 1, most significant bit of byte 0
// first) for C(1)..C(28), then D(1)..D(28).
constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

// PC-2 as published: bits of C (1-28) and D (29-56) for sub-key bits 1-48.
constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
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
  for (int box = 0; box < 8; ++box) {
    for (int byte = 0; byte < 256; ++byte) {
      const int input = byte & 63;
      const int row = ((input >> 4) & 2) | (input & 1);
      const int column = (input >> 1) & 15;
      const std::uint32_t boxOutput = std::uint32_t{kSBoxes[box][row][column]}
                                      << (28 - 4 * box);
      std::uint32_t permuted = 0;
      for (int k = 0; k < 32; ++k) {
        if ((boxOutput >> (32 - kPermutation[k])) & 1u) permuted |= 0x80000000u >> k;
      }
      table.entries[box][byte] = rotl(permuted, 1);
    }
  }
  return table;
}

alignas(64) constexpr SBoxPTable kSBoxP = makeSBoxPTable();

// Exchanges the bits of `a` selected by mask << shift with the bits of `b`
// selected by mask: the building step of the initial permutation.
inline void swapBits(std::uint32_t& a, std::uint32_t& b, int shift, std::uint32_t mask) {
  const std::uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

inline void initialPermutation(std::uint32_t& left, std::uint32_t& right) {
  swapBits(left, right, 4, 0x0F0F0F0Fu);
  swapBits(left, right, 16, 0x0000FFFFu);
  swapBits(right, left, 2, 0x33333333u);
  swapBits(right, left, 8, 0x00FF00FFu);
  right = rotl(right, 1);
  const std::uint32_t t = (left ^ right) & 0xAAAAAAAAu;
  left ^= t;
  right ^= t;
  left = rotl(left, 1);
}

// The exact inverse of initialPermutation, including the one-place rotation
// of the halves.
inline void finalPermutation(std::uint32_t& left, std::uint32_t& right) {
  left = std::rotr(left, 1);
  const std::uint32_t t = (left ^ right) & 0xAAAAAAAAu;
  left ^= t;
  right ^= t;
  right = std::rotr(right, 1);
  swapBits(right, left, 8, 0x00FF00FFu);
  swapBits(right, left, 2, 0x33333333u);
  swapBits(left, right, 16, 0x0000FFFFu);
  swapBits(left, right, 4, 0x0F0F0F0Fu);
}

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
    w.d = (w.d << 1) |
          static_cast<std::uint32_t>((w.keyBits >> (64 - kPermutedChoice1[28 + i])) & 1u);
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
      w.w1 = (w.w1 << 1) |
             static_cast<std::uint32_t>((w.cd >> (56 - kPermutedChoice2[24 + j])) & 1u);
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
    rounds.words[2 * r] = (((w0 >> 18) & 63) << 24) | (((w0 >> 6) & 63) << 16) |
                          (((w1 >> 18) & 63) << 8) | ((w1 >> 6) & 63);
    rounds.words[2 * r + 1] = (((w0 >> 12) & 63) << 24) | ((w0 & 63) << 16) |
                              (((w1 >> 12) & 63) << 8) | (w1 & 63);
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

void desRunCbcEncrypt(const DesRoundKeys& rounds, std::span<std::uint8_t, 8> chainValue,
                      std::uint8_t* blocks, std::size_t count) {
  if (count == 0) return;
  const std::uint32_t* k = rounds.words.data();
  // The permutations are linear, so the chain is kept as the previous
  // block's R16 L16 before the final permutation: the initial permutation
  // of a plaintext block XORed with it is the initial permutation of the
  // block's cipher input. Neither permutation then lies on the serial path
  // from one block to the next; only the rounds do.
  std::uint32_t chainLeft = load32_be(chainValue.data());
  std::uint32_t chainRight = load32_be(chainValue.data() + 4);
  initialPermutation(chainLeft, chainRight);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* block = blocks + 8 * i;
    std::uint32_t left = load32_be(block);
    std::uint32_t right = load32_be(block + 4);
    initialPermutation(left, right);
    left ^= chainLeft;
    right ^= chainRight;
    sixteenRounds(k, left, right);
    chainLeft = right;
    chainRight = left;
    finalPermutation(right, left);
    store32_be(block, right);
    store32_be(block + 4, left);
  }
  std::copy(blocks + 8 * (count - 1), blocks + 8 * count, chainValue.begin());
}

void desBlock(std::span<std::uint8_t, 8> block, const DesSchedule& schedule) {
  desBlocks(block.data(), 1, schedule);
}

void desBlocks(std::uint8_t* blocks, std::size_t count, const DesSchedule& schedule) {
  DesRoundKeys rounds;
  desPrepareRounds(schedule, rounds);
  desRunBlocks(rounds, blocks, count);
  secureWipeObject(rounds);
}

}  // namespace qeb
