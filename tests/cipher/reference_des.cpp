/*
 * Computes a DES key schedule and enciphers or deciphers one block on plain integers. The schedule
 * function loads the 56 used key bits into two 28-bit registers, rotates them and picks two 24-bit
 * words for each round. The block function takes these words in stored order, so it needs no
 * direction: reversing the rounds in the schedule turns enciphering into deciphering. Its lookup
 * tables are built once, on the first block.
 */
#include "cipher/reference_des.hpp"

#include <array>

namespace qeb::test {
namespace {

// For each used key bit in key-bit order (byte 0 bits 7..1, byte 1 bits
// 7..1, ...): 28-55 name bit (entry - 28) of C, 0-27 bit (entry) of D.
constexpr std::uint8_t kPc1Destination[56] = {
    48, 40, 32, 0,  4, 12, 20, 49, 41, 33, 1,  5, 13, 21, 50, 42, 34, 2,  6,  14, 22, 51, 43, 35, 3,  7,  15, 23,
    52, 44, 36, 28, 8, 16, 24, 53, 45, 37, 29, 9, 17, 25, 54, 46, 38, 30, 10, 18, 26, 55, 47, 39, 31, 11, 19, 27,
};

// The shifts add up to 28, so both registers are back at their start after round 16.
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// The first 24 entries are all at most 28 and the last 24 all above it, so the first word of a
// round key draws only on C and the second only on D.
constexpr std::uint8_t kPc2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

constexpr std::uint8_t kSBox[8][4][16] = {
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

// P with 0-based bit numbers, counted from the most significant bit.
constexpr std::uint8_t kP[32] = {
    15, 6, 19, 20, 28, 11, 27, 16, 0,  14, 22, 25, 4,  17, 30, 9,
    1,  7, 23, 13, 31, 26, 2,  8,  18, 12, 29, 5,  21, 10, 3,  24,
};

struct Tables {
  std::uint16_t sbox[8][4][16];
  std::uint32_t ipMask[4][8];
};

Tables makeTables() {
  Tables t{};
  // Four boxes share one 16-bit word, the first of them in the top nibble, so their lookups never
  // overlap. The first entry of box 0, 14, is stored as 0xE000, that of box 5, 12, as 0x0C00.
  for (int s = 0; s < 8; ++s)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 16; ++c) t.sbox[s][r][c] = static_cast<std::uint16_t>(kSBox[s][r][c] << (12 - 4 * (s % 4)));
  for (int g = 0; g < 4; ++g)
    for (int i = 0; i < 8; ++i) t.ipMask[g][i] = std::uint32_t{1} << (8 * g + i);
  return t;
}

const Tables& tables() {
  static const Tables t = makeTables();
  return t;
}

// Changes the bytes in place, so the schedule function hands over its own copy. 0x03 has two ones
// and becomes 0x83; 0x01 already has an odd count and stays as it is.
void prepareKey(std::uint8_t* key) {
  for (int i = 0; i < 8; ++i) {
    key[i] = static_cast<std::uint8_t>(key[i] & 0x7F);
    int ones = 0;
    for (int b = 0; b < 7; ++b) ones += (key[i] >> b) & 1;
    if (ones % 2 == 0) key[i] = static_cast<std::uint8_t>(key[i] | 0x80);
  }
}

std::uint32_t bitOf(std::uint32_t c, std::uint32_t d, int entry) {
  // PC-2 entry 1-28 picks C(entry), 29-56 picks D(entry - 28); C(1) and
  // D(1) sit at bit 27.
  return entry <= 28 ? (c >> (28 - entry)) & 1 : (d >> (56 - entry)) & 1;
}

}  // namespace

void referenceDesKeySchedule(int direction, const std::uint8_t* key, DesSchedule& schedule, bool prepare) {
  std::uint8_t copy[8];
  for (int i = 0; i < 8; ++i) copy[i] = key[i];
  if (prepare) prepareKey(copy);

  std::uint32_t c = 0, d = 0;
  int entry = 0;
  for (int i = 0; i < 8; ++i) {
    std::uint8_t byte = copy[i];
    // Seven bits from the top down. Bit 0 is not read here and can act only through the bit 7 that
    // prepareKey derives from it.
    for (int b = 0; b < 7; ++b) {
      const int dest = kPc1Destination[entry++];
      if (byte & 0x80) {
        if (dest >= 28) c |= std::uint32_t{1} << (dest - 28);
        else d |= std::uint32_t{1} << dest;
      }
      byte = static_cast<std::uint8_t>(byte << 1);
    }
  }

  std::array<std::array<std::uint32_t, 2>, 16> keys{};
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      // The mask drops the bit pushed up to position 28, which has already come back in at bit 0
      // through the shift by 27.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    for (int j = 0; j < 48; ++j) {
      if (bitOf(c, d, kPc2[j]))
        keys[static_cast<std::size_t>(round)][static_cast<std::size_t>(j / 24)] |= std::uint32_t{1} << (23 - j % 24);
    }
  }
  for (int round = 0; round < 16; ++round)
    schedule.roundKeys[static_cast<std::size_t>(round)] =
        keys[static_cast<std::size_t>(direction == 0 ? round : 15 - round)];
}

void referenceDesBlock(std::uint8_t* block, const DesSchedule& schedule) {
  const Tables& t = tables();
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t byte = block[i];
    // Odd bits of a byte go to the right half, even bits to the left: bit 7 of byte 0 becomes bit
    // 24 of r, bit 6 becomes bit 24 of l.
    for (int g = 3; g >= 0; --g) {
      if (byte & (0x02 << (2 * g))) r ^= t.ipMask[g][i];
      if (byte & (0x01 << (2 * g))) l ^= t.ipMask[g][i];
    }
  }

  for (const auto& key : schedule.roundKeys) {
    // Each group is four bits of r with one neighbour on either side, wrapping at the ends: g1
    // begins with bit 0 and g8 ends with bit 31.
    const std::uint32_t g1 = ((r << 5) | (r >> 27)) & 63, g2 = (r >> 23) & 63, g3 = (r >> 19) & 63, g4 = (r >> 15) & 63,
                        g5 = (r >> 11) & 63, g6 = (r >> 7) & 63, g7 = (r >> 3) & 63, g8 = ((r << 1) | (r >> 31)) & 63;
    const std::uint32_t e[2] = {((g1 << 18) | (g2 << 12) | (g3 << 6) | g4) ^ key[0],
                                ((g5 << 18) | (g6 << 12) | (g7 << 6) | g8) ^ key[1]};
    std::uint32_t acc = 0xDEADBEEF;  // old contents are shifted out before use
    for (int half = 0; half < 2; ++half) {
      // On the second pass this lifts the nibbles of boxes 0-3 to bits 31-16 and makes room for
      // those of boxes 4-7.
      acc <<= 16;
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t group = (e[half] >> (6 * k)) & 63;
        const int box = 4 * half + 3 - k;
        // The outer two bits choose the row and the inner four the column: group 27 (011011) is
        // row 1, column 13, which in box 0 holds 5.
        const int row = static_cast<int>(((group >> 4) & 2) | (group & 1));
        const int column = static_cast<int>((group >> 1) & 15);
        acc ^= t.sbox[box][row][column];
      }
    }
    std::uint32_t p = 0;
    for (int k = 0; k < 32; ++k)
      if ((acc >> (31 - kP[k])) & 1) p |= 0x80000000u >> k;
    const std::uint32_t newR = l ^ p;
    l = r;
    r = newR;
  }
  // Taking r first cancels the exchange of the last round; without that, the reversed schedule
  // would not bring the block back.
  const std::uint32_t preLeft = r, preRight = l;  // R16 L16

  for (int i = 0; i < 8; ++i) block[i] = 0;
  std::uint32_t bits = preLeft;
  // Undoes the gathering loop: bit 31 of the first half goes to bit 6 of byte 7, the place l takes
  // its bit 31 from.
  for (int bit = 6; bit >= 0; bit -= 2)
    for (int i = 7; i >= 0; --i) {
      if (bits & 0x80000000u) block[i] = static_cast<std::uint8_t>(block[i] | (1 << bit));
      bits <<= 1;
    }
  bits = preRight;
  for (int bit = 7; bit >= 1; bit -= 2)
    for (int i = 7; i >= 0; --i) {
      if (bits & 0x80000000u) block[i] = static_cast<std::uint8_t>(block[i] | (1 << bit));
      bits <<= 1;
    }
}

}  // namespace qeb::test
