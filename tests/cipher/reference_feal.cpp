/*
 * Runs FEAL on single bytes and 16-bit words. The key schedule produces 2 * rounds + 16 bytes: two
 * for each round, then eight XORed into the block before the rounds and eight XORed in after them.
 * The block function finds these parts from rounds alone, so both calls must be given the same
 * value. Deciphering is the same block function with the schedule's parts rearranged.
 */
#include "cipher/reference_feal.hpp"

namespace qeb::test {
namespace {

std::uint8_t rot2(unsigned x) { return static_cast<std::uint8_t>(((x << 2) | (x >> 6)) & 0xFF); }
std::uint8_t s0(unsigned x, unsigned y) { return rot2((x + y) & 0xFF); }
// The sum wraps at 256 before it is rotated: for 0x80 and 0x40, s0 turns 0xC0 into 0x03 and s1
// turns 0xC1 into 0x07.
std::uint8_t s1(unsigned x, unsigned y) { return rot2((x + y + 1) & 0xFF); }

// f(alpha, beta): alpha four bytes, beta two bytes.
void f(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
  std::uint8_t f1 = static_cast<std::uint8_t>(a[1] ^ b[0] ^ a[0]);
  std::uint8_t f2 = static_cast<std::uint8_t>(a[2] ^ b[1] ^ a[3]);
  f1 = s1(f1, f2);
  // f2 takes in the f1 just computed, and the outer bytes below need both finished values, so the
  // order of these steps is fixed.
  f2 = s0(f2, f1);
  out[0] = s0(a[0], f1);
  out[1] = f1;
  out[2] = f2;
  out[3] = s1(a[3], f2);
}

// fK(alpha, beta): both four bytes.
void fk(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
  std::uint8_t k1 = static_cast<std::uint8_t>(a[1] ^ a[0]);
  std::uint8_t k2 = static_cast<std::uint8_t>(a[2] ^ a[3]);
  k1 = s1(k1, static_cast<std::uint8_t>(k2 ^ b[0]));
  k2 = s0(k2, static_cast<std::uint8_t>(k1 ^ b[1]));
  out[0] = s0(a[0], static_cast<std::uint8_t>(k1 ^ b[2]));
  out[1] = k1;
  out[2] = k2;
  out[3] = s1(a[3], static_cast<std::uint8_t>(k2 ^ b[3]));
}

std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
std::uint16_t word(std::uint8_t h, std::uint8_t l) { return static_cast<std::uint16_t>((h << 8) | l); }

}  // namespace

void referenceFealKeySchedule(int rounds, int direction, const std::uint8_t* key, std::uint8_t* schedule) {
  if (direction != 0 && direction != 1) return;
  // Each pass adds four bytes, so an even number of rounds fills 2 * rounds + 16 of them; 72
  // rounds fill the area exactly.
  std::uint8_t area[160] = {};
  std::uint8_t a[4], b[4], d[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    a[i] = key[i];
    b[i] = key[4 + i];
  }
  int filled = 0;
  for (int pass = 0; pass < rounds / 2 + 4; ++pass) {
    std::uint8_t bd[4], next[4];
    for (int i = 0; i < 4; ++i) bd[i] = static_cast<std::uint8_t>(b[i] ^ d[i]);
    fk(a, bd, next);
    for (int i = 0; i < 4; ++i) {
      // d keeps this pass's a for the XOR of the next pass, so it has to be saved before a and b
      // move up.
      d[i] = a[i];
      a[i] = b[i];
      b[i] = next[i];
      area[filled++] = next[i];
    }
  }
  const int n = rounds;
  if (direction == 0) {
    for (int i = 0; i < 2 * n + 16; ++i) schedule[i] = area[i];
    return;
  }
  int out = 0;
  // The two-byte round keys are taken last to first, with the bytes inside each pair left in
  // order. The two eight-byte end keys then change places.
  for (int k = n - 1; k >= 0; --k) {
    schedule[out++] = area[2 * k];
    schedule[out++] = area[2 * k + 1];
  }
  for (int i = 2 * n + 8; i < 2 * n + 16; ++i) schedule[out++] = area[i];
  for (int i = 2 * n; i < 2 * n + 8; ++i) schedule[out++] = area[i];
}

void referenceFealBlock(int rounds, std::uint8_t* block, const std::uint8_t* schedule) {
  const int n = rounds;
  std::uint8_t in[8];
  for (int i = 0; i < 8; ++i) in[i] = static_cast<std::uint8_t>(block[i] ^ schedule[2 * n + i]);
  // Each half as two 16-bit quantities.
  std::uint16_t l0 = word(in[0], in[1]), l1 = word(in[2], in[3]);
  std::uint16_t r0 = static_cast<std::uint16_t>(word(in[4], in[5]) ^ l0);
  std::uint16_t r1 = static_cast<std::uint16_t>(word(in[6], in[7]) ^ l1);
  const std::uint8_t* subKey = schedule;
  for (int count = n; count > 0; --count) {
    const std::uint8_t rBytes[4] = {hi(r0), lo(r0), hi(r1), lo(r1)};
    std::uint8_t fo[4];
    f(rBytes, subKey, fo);
    subKey += 2;
    const std::uint16_t newR0 = static_cast<std::uint16_t>(l0 ^ word(fo[0], fo[1]));
    const std::uint16_t newR1 = static_cast<std::uint16_t>(l1 ^ word(fo[2], fo[3]));
    // Both new right words are ready by now, as they need the old left half that is overwritten
    // here.
    l0 = r0;
    l1 = r1;
    r0 = newR0;
    r1 = newR1;
  }
  // Exchange: the block holds R then L; then the second half ^= the first.
  const std::uint16_t out[4] = {r0, r1, static_cast<std::uint16_t>(l0 ^ r0), static_cast<std::uint16_t>(l1 ^ r1)};
  for (int i = 0; i < 4; ++i) {
    block[2 * i] = static_cast<std::uint8_t>(hi(out[i]) ^ schedule[2 * n + 8 + 2 * i]);
    block[2 * i + 1] = static_cast<std::uint8_t>(lo(out[i]) ^ schedule[2 * n + 9 + 2 * i]);
  }
}

}  // namespace qeb::test
