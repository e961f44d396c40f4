#pragma once
// The chained DES rounds of des_chain.hpp and their tables, inline so that
// a cascade's chain runs them beside the other ciphers' rounds, a block's
// bytes handed from one cipher to the next in registers.
#include <bit>
#include <cstdint>
#include <cstring>

#include "cipher/des_chain.hpp"
#include "cipher/des_tables.hpp"

namespace qeb::des_chain {

// A half expanded into the eight S-box input groups, before or after the
// key, as one word: the high half holds the groups of boxes 1, 3, 5, 7 and
// the low half those of 2, 4, 6, 8, each from its top byte down, each group
// in bits 2-7 of its byte with bits 0-1 clear. A group's byte is then four
// times its value: twice it is the byte offset of the group's entry in a
// table of 64-bit words, one scaled look-up with no shift or mask.
using Expanded = std::uint64_t;

constexpr std::uint32_t kGroupBits = 0xFCFCFCFCu;

// The expansion of a plain half (bit 1 the most significant): group i is
// bits 4i-4 to 4i+1, bit 0 standing for bit 32 and bit 33 for bit 1.
constexpr Expanded expand(std::uint32_t half) {
  return (std::uint64_t{std::rotr(half, 1) & kGroupBits} << 32) | (std::rotl(half, 3) & kGroupBits);
}

// Where box b's group sits in an expanded half (0 for box 1): its byte,
// counted from the least significant.
constexpr int byteOf(int box) { return (box % 2 == 0 ? 7 : 3) - box / 2; }

// The bits of a plain half that box b's group stands for, when every bit
// is to be counted once: all six of the odd boxes' groups, and of the even
// boxes' only the two bits (7 and 8, 15 and 16, ...) no odd box holds.
constexpr std::uint32_t ownedBits(int box, std::uint32_t group) {
  const int shift = 8 * (byteOf(box) % 4) + 2;
  if (box % 2 == 0) return std::rotl(group << shift, 1);
  return std::rotr((group << shift) & (0x30u << (shift - 2)), 3);
}

// One word per box and input group.
using BoxTable = std::uint64_t[8][64];

// Each box's output through P, expanded as the next round's input wants
// it.
struct SBoxTables {
  BoxTable entries;
};

constexpr SBoxTables makeSBoxTables() {
  SBoxTables t{};
  for (int box = 0; box < 8; ++box)
    for (int group = 0; group < 64; ++group) t.entries[box][group] = expand(des::sBoxThroughP(box, group));
  return t;
}

alignas(64) inline constexpr SBoxTables kSBoxes = makeSBoxTables();

// The initial permutation by look-up, one table per input byte (byte 0 the
// most significant). Each input byte gives four bits to each half: bits
// 7, 5, 3, 1 to the right half, 6, 4, 2, 0 to the left, so a table is
// indexed by those four bits where they stand, (byte & 0xAA) >> 1 or
// byte & 0x55. The right half, which the first round needs at once, comes
// expanded; the left half, needed a round later, plain.
struct InputTables {
  std::uint64_t right[8][86];
  std::uint32_t left[8][86];
};

constexpr InputTables makeInputTables() {
  InputTables t{};
  for (int byte = 0; byte < 8; ++byte)
    for (std::uint32_t index = 0; index < 86; ++index) {
      if ((index & ~0x55u) != 0) continue;
      auto permuted = [&](std::uint32_t bits, bool wantRight) {
        const std::uint64_t block = std::uint64_t{bits} << (56 - 8 * byte);
        std::uint32_t left = static_cast<std::uint32_t>(block >> 32);
        std::uint32_t right = static_cast<std::uint32_t>(block);
        des::initialPermutation(left, right);  // both rotated left by one
        return std::rotr(wantRight ? right : left, 1);
      };
      t.right[byte][index] = expand(permuted(index << 1, true));
      t.left[byte][index] = permuted(index, false);
    }
  return t;
}

alignas(64) inline constexpr InputTables kInput = makeInputTables();

// The final permutation by look-up, straight from the expanded halves: for
// each half of the preoutput (R16 first, then L16) and each box's group,
// the output of the plain bits the group stands for.
struct OutputTables {
  BoxTable half[2];
  // The final permutation of each box's output through P in either half
  // of the preoutput: round 16's S-boxes straight to the output, and
  // round 15's to the part of it that L16 gives.
  BoxTable sBoxToHalf[2];
};

constexpr OutputTables makeOutputTables() {
  OutputTables t{};
  for (int half = 0; half < 2; ++half)
    for (int box = 0; box < 8; ++box)
      for (std::uint32_t group = 0; group < 64; ++group) {
        const std::uint32_t bits = ownedBits(box, group);
        std::uint32_t first = std::rotl(half == 0 ? bits : 0u, 1);
        std::uint32_t second = std::rotl(half == 0 ? 0u : bits, 1);
        des::finalPermutation(first, second);
        t.half[half][box][group] = (std::uint64_t{first} << 32) | second;
        const std::uint32_t f = des::sBoxThroughP(box, static_cast<int>(group));
        first = std::rotl(half == 0 ? f : 0u, 1);
        second = std::rotl(half == 0 ? 0u : f, 1);
        des::finalPermutation(first, second);
        t.sBoxToHalf[half][box][group] = (std::uint64_t{first} << 32) | second;
      }
  return t;
}

alignas(64) inline constexpr OutputTables kOutput = makeOutputTables();

// Keeps a value as computed, so that the compiler does not regroup the
// XORs below into a longer chain.
template <typename T>
inline T settled(T v) {
#if defined(__GNUC__)
  asm("" : "+r"(v));
#endif
  return v;
}

// The word at twice a group's byte into a table of 64-bit words.
inline std::uint64_t entry(const std::uint64_t* table, std::uint64_t groupByte) {
  std::uint64_t value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(table) + 2 * groupByte, sizeof value);
  return value;
}

// `start` XOR the entries the eight groups of `v` select, one table per
// box. The groups are taken from the two 32-bit halves, where the top
// byte and the two low ones are one step away and byte 2 two; the XORs
// pair up so that the sum comes three steps after the later look-ups, not
// a chain of nine.
inline std::uint64_t gather(const BoxTable& table, Expanded v, std::uint64_t start) {
  const auto high = static_cast<std::uint32_t>(v >> 32);
  const auto low = static_cast<std::uint32_t>(v);
  const std::uint64_t early = settled(settled(start ^ entry(table[0], high >> 24)) ^
                                      settled(entry(table[7], low & 0xFFu) ^ entry(table[5], (low >> 8) & 0xFFu)));
  const std::uint64_t b = settled(entry(table[2], (high >> 16) & 0xFFu) ^ entry(table[4], (high >> 8) & 0xFFu));
  const std::uint64_t c = settled(entry(table[6], high & 0xFFu) ^ entry(table[1], low >> 24));
  const std::uint64_t d = entry(table[3], (low >> 16) & 0xFFu);
  return settled(settled(early ^ b) ^ settled(c ^ d));
}

// Eight words and `start` XORed as a tree, `start` with the first pair of
// words: the eight look-ups start over three steps, three at a time.
template <typename T>
inline T sum(const T (&x)[8], T start) {
  const T early = settled(settled(start ^ x[0]) ^ settled(x[1] ^ x[2]));
  const T b = settled(x[3] ^ x[4]);
  const T c = settled(x[5] ^ x[6]);
  return settled(settled(early ^ b) ^ settled(c ^ x[7]));
}

// The halves after the initial permutation: the left one expanded, the
// right one expanded XOR `start`.
inline void permuteIn(std::uint64_t block, Expanded start, Expanded& left, Expanded& right) {
  // The right half's look-ups first: the first round waits for them, and
  // the processor starts the look-ups that are ready in program order.
  std::uint64_t rightParts[8];
  for (int byte = 0; byte < 8; ++byte) {
    // ((byte & 0xAA) >> 1) * 4, where the byte stands.
    const int shift = 55 - 8 * byte;
    const std::uint64_t at = (shift >= 0 ? block >> shift : block << -shift) & 0x154u;
    rightParts[byte] = entry(kInput.right[byte], at);
  }
  right = sum(rightParts, start);
  std::uint32_t leftParts[8];
  for (int byte = 0; byte < 8; ++byte) {
    // (byte & 0x55) * 4.
    const int shift = 54 - 8 * byte;
    const std::uint64_t at = (shift >= 0 ? block >> shift : block << -shift) & 0x154u;
    std::memcpy(&leftParts[byte], reinterpret_cast<const unsigned char*>(kInput.left[byte]) + at,
                sizeof leftParts[byte]);
  }
  left = expand(sum(leftParts, 0u));
}

// Rounds first to last. `previous` enters as the keyed input of the round
// before the first (round 0's being the left half expanded, round 0 having
// no key) and `current` as the first round's; each round's input is the
// one two rounds back, its key exchanged for this round's by steps[r], XOR
// the S-box outputs of the one before. After round 16 `current` holds R16
// expanded and `previous` L16 expanded XOR round 16's key.
inline void rounds(const DesChainKeys& keys, std::size_t first, std::size_t last, Expanded& previous,
                   Expanded& current) {
  for (std::size_t r = first; r <= last; ++r) {
    const Expanded next = gather(kSBoxes.entries, current, settled(previous ^ keys.steps[r]));
    previous = current;
    current = next;
  }
}

// The final permutation of R16 L16 from the rounds' last two halves.
inline std::uint64_t permuteOut(const DesChainKeys& keys, Expanded previous, Expanded current) {
  return gather(kOutput.half[0], current, gather(kOutput.half[1], previous ^ keys.last[2], 0));
}

// Rounds 15 and 16 with the final permutation folded into the last: R16 is
// L15 ^ f16, so the output is FP(L15 R15) ^ FP(f16 0), and round 16's
// look-ups give FP(f16 0) at once. FP(L15 0) comes from the expanded L15
// during round 15, and FP(0 R15), R15 being R13 ^ f15, from round 14's
// half and round 15's S-boxes; neither lies on the chain. Enters with
// rounds 14's and 15's keyed inputs.
inline std::uint64_t lastRoundsOut(const DesChainKeys& keys, Expanded v14, Expanded v15) {
  // Round 15 first, so that its look-ups go ahead of the others.
  const Expanded v16 = gather(kSBoxes.entries, v15, settled(v14 ^ keys.steps[15]));
  const std::uint64_t r15 = gather(kOutput.sBoxToHalf[1], v15, gather(kOutput.half[1], v14 ^ keys.last[0], 0));
  const std::uint64_t l15 = gather(kOutput.half[0], v15 ^ keys.last[1], r15);
  return gather(kOutput.sBoxToHalf[0], v16, settled(l15));
}

// The halves after the initial permutation, as permuteIn gives them, from
// the block's bytes each in the low byte of a word of its own (byte 0
// first; the bits above are not read).
inline void permuteInBytes(const std::uint32_t (&bytes)[8], Expanded start, Expanded& left, Expanded& right) {
  std::uint64_t rightParts[8];
  for (std::size_t byte = 0; byte < 8; ++byte)
    rightParts[byte] = entry(kInput.right[byte], (bytes[byte] << 1) & 0x154u);
  right = sum(rightParts, start);
  std::uint32_t leftParts[8];
  for (std::size_t byte = 0; byte < 8; ++byte)
    std::memcpy(&leftParts[byte],
                reinterpret_cast<const unsigned char*>(kInput.left[byte]) + ((bytes[byte] << 2) & 0x154u),
                sizeof leftParts[byte]);
  left = expand(sum(leftParts, 0u));
}

// desChainBlock on a block given as bytes.
inline std::uint64_t chainBlockFromBytes(const DesChainKeys& keys, const std::uint32_t (&bytes)[8]) {
  Expanded previous, current;
  permuteInBytes(bytes, keys.steps[0], previous, current);
  rounds(keys, 1, 14, previous, current);
  return lastRoundsOut(keys, previous, current);
}

}  // namespace qeb::des_chain
