/*
 * Enciphers and deciphers FEAL-N blocks, and builds the schedules that decide which of the two
 * happens. fealKeySchedule expands an 8-byte key through keyF into round sub-keys followed by 16
 * whitening bytes. The block functions read that layout and run the same steps for either
 * direction. fealBlocks computes with roundF on big-endian words, while fealChainBlock runs the
 * byte-wise chain rounds on a schedule first checked by fealChainKeys. No state is kept between
 * calls: the caller owns the schedule.
 */
#include "cipher/feal.hpp"

#include <bit>
#include <cassert>

#include "cipher/bytes.hpp"
#include "cipher/feal_chain_rounds.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

// S0 and S1 on bytes; the byte rotation maps to one instruction.
inline std::uint32_t s0(std::uint32_t x, std::uint32_t y) { return std::rotl(static_cast<std::uint8_t>(x + y), 2); }
// Only the low byte of the sum survives, so arguments may carry stray higher bits, while the
// result is a clean byte. With x = 1 and y = 2, s0 gives 3 rotated to 12 and s1 gives 4 rotated to
// 16.
inline std::uint32_t s1(std::uint32_t x, std::uint32_t y) { return std::rotl(static_cast<std::uint8_t>(x + y + 1), 2); }

// The round function f on a half held as a big-endian word, with a 16-bit
// sub-key.
inline std::uint32_t roundF(std::uint32_t a, std::uint32_t subKey) {
  const std::uint32_t a0 = a >> 24;
  const std::uint32_t a3 = a & 0xFFu;
  // The shifted words are left unmasked because s1 and s0 drop everything above the low byte.
  const std::uint32_t f1 = s1(a0 ^ (a >> 16) ^ (subKey >> 8), (a >> 8) ^ a3 ^ subKey);
  const std::uint32_t f2 = s0((a >> 8) ^ a3 ^ subKey, f1);
  return (s0(a0, f1) << 24) | (f1 << 16) | (f2 << 8) | s1(a3, f2);
}

// The key-processing function fK.
inline std::uint32_t keyF(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t a0 = a >> 24;
  const std::uint32_t a3 = a & 0xFFu;
  std::uint32_t k1 = (a0 ^ (a >> 16)) & 0xFFu;
  std::uint32_t k2 = ((a >> 8) ^ a3) & 0xFFu;
  // The order matters: k2 and k0 take the new k1, and k3 takes the new k2.
  k1 = s1(k1, (k2 ^ (b >> 24)) & 0xFFu);
  k2 = s0(k2, (k1 ^ (b >> 16)) & 0xFFu);
  const std::uint32_t k0 = s0(a0, (k1 ^ (b >> 8)) & 0xFFu);
  const std::uint32_t k3 = s1(a3, (k2 ^ b) & 0xFFu);
  return (k0 << 24) | (k1 << 16) | (k2 << 8) | k3;
}

}  // namespace

// Keeps a pointer to the schedule, not a copy, so the schedule must outlive `keys`. On failure
// `keys` is left as it was.
bool fealChainKeys(int rounds, std::span<const std::uint8_t> schedule, FealChainKeys& keys) {
  assert(fealRoundsDefined(rounds) && "FEAL-N round count must be even, 2 to 72");
  if (!fealRoundsDefined(rounds) || schedule.size() < fealScheduleSize(rounds)) return false;
  keys.rounds = rounds;
  keys.schedule = schedule.data();
  return true;
}

std::uint64_t fealChainBlock(const FealChainKeys& keys, std::uint64_t in) {
  using feal_chain::settled;
  std::uint32_t left[4], right[4];
  feal_chain::chainRounds(keys, in, left, right);
  // Each half packed from its bytes, then the output whitening: (R ^
  // K(N+4..N+5), R ^ L ^ K(N+6..N+7)).
  const std::uint8_t* whiten = keys.schedule + 2 * static_cast<std::size_t>(keys.rounds);
  // The masks are needed here: the chain rounds leave don't-care bits above each low byte, which
  // would spill into the neighbouring bytes.
  auto pack = [](const std::uint32_t(&half)[4]) {
    return settled(settled(((half[0] & 0xFFu) << 24) | ((half[1] & 0xFFu) << 16)) |
                   settled(((half[2] & 0xFFu) << 8) | (half[3] & 0xFFu)));
  };
  const std::uint32_t r = pack(right);
  const std::uint32_t l = pack(left) ^ load32_be(whiten + 12);
  return (std::uint64_t{r ^ load32_be(whiten + 8)} << 32) | (r ^ l);
}

void fealKeySchedule(int rounds, int direction, std::span<const std::uint8_t, 8> key,
                     std::span<std::uint8_t> schedule) {
  assert(fealRoundsDefined(rounds) && "FEAL-N round count must be even, 2 to 72");
  if (!fealRoundsDefined(rounds) || (direction != 0 && direction != 1)) return;
  const std::size_t size = fealScheduleSize(rounds);
  assert(schedule.size() >= size);
  if (schedule.size() < size) return;

  // Everything derived from the key sits in one object, so a single wipe at the end covers it.
  struct Work {
    std::uint8_t subKeys[sizeof(FealSchedule)];
    std::uint32_t a, b, d;
  } w;
  w.a = load32_be(key.data());
  w.b = load32_be(key.data() + 4);
  w.d = 0;
  // Each step yields four bytes, two sub-keys. An even N makes the size a multiple of four: N = 8
  // gives 32 bytes in 8 steps.
  for (std::size_t offset = 0; offset < size; offset += 4) {
    const std::uint32_t next = keyF(w.a, w.b ^ w.d);
    // d must take a before a is overwritten, since the next step mixes in the a of this one.
    w.d = w.a;
    w.a = w.b;
    w.b = next;
    store32_be(w.subKeys + offset, next);
  }

  std::uint8_t* out = schedule.data();
  const std::size_t n = static_cast<std::size_t>(rounds);
  if (direction == 0) {
    for (std::size_t i = 0; i < size; ++i) out[i] = w.subKeys[i];
  } else {
    // Round sub-keys reversed, then the two whitening keys exchanged: the
    // same block operation then undoes the encipherment.
    for (std::size_t r = 0; r < n; ++r) {
      // With N = 8, r = 0 copies bytes 14 and 15, which are K(7). The two bytes within a sub-key
      // keep their order.
      out[2 * r] = w.subKeys[2 * (n - 1 - r)];
      out[2 * r + 1] = w.subKeys[2 * (n - 1 - r) + 1];
    }
    for (std::size_t i = 0; i < 8; ++i) {
      out[2 * n + i] = w.subKeys[2 * n + 8 + i];
      out[2 * n + 8 + i] = w.subKeys[2 * n + i];
    }
  }
  secureWipeObject(w);
}

void fealBlock(int rounds, std::span<std::uint8_t, 8> block, std::span<const std::uint8_t> schedule) {
  fealBlocks(rounds, block.data(), 1, schedule);
}

void fealBlocks(int rounds, std::uint8_t* blocks, std::size_t count, std::span<const std::uint8_t> schedule) {
  assert(fealRoundsDefined(rounds) && "FEAL-N round count must be even, 2 to 72");
  if (!fealRoundsDefined(rounds)) return;
  const std::size_t n = static_cast<std::size_t>(rounds);
  assert(schedule.size() >= fealScheduleSize(rounds));
  if (schedule.size() < fealScheduleSize(rounds)) return;

  const std::uint8_t* keys = schedule.data();
  const std::uint32_t inLeft = load32_be(keys + 2 * n);
  const std::uint32_t inRight = load32_be(keys + 2 * n + 4);
  const std::uint32_t outLeft = load32_be(keys + 2 * n + 8);
  const std::uint32_t outRight = load32_be(keys + 2 * n + 12);

  // Two blocks at a time: their rounds are independent, so the processor
  // overlaps the two dependency chains.
  std::size_t i = 0;
  // A count of 5 takes blocks 0 to 3 here in two passes and leaves block 4 to the loop below; a
  // count of 0 touches nothing.
  for (; i + 2 <= count; i += 2) {
    std::uint8_t* a = blocks + 8 * i;
    std::uint8_t* b = a + 8;
    std::uint32_t leftA = load32_be(a) ^ inLeft;
    // The right half takes in the left one after its whitening, so leftA must be computed first.
    std::uint32_t rightA = load32_be(a + 4) ^ inRight ^ leftA;
    std::uint32_t leftB = load32_be(b) ^ inLeft;
    std::uint32_t rightB = load32_be(b + 4) ^ inRight ^ leftB;
    for (std::size_t r = 0; r < n; r += 2) {
      const std::uint32_t k0 = load16_be(keys + 2 * r);
      const std::uint32_t k1 = load16_be(keys + 2 * r + 2);
      leftA ^= roundF(rightA, k0);
      leftB ^= roundF(rightB, k0);
      rightA ^= roundF(leftA, k1);
      rightB ^= roundF(leftB, k1);
    }
    // Output is (R, L ^ R), whitened. Deciphering starts by removing that whitening and XORing the
    // halves, which gives back R and L, ready for the rounds in reverse.
    store32_be(a, rightA ^ outLeft);
    store32_be(a + 4, leftA ^ rightA ^ outRight);
    store32_be(b, rightB ^ outLeft);
    store32_be(b + 4, leftB ^ rightB ^ outRight);
  }
  for (; i < count; ++i) {
    std::uint8_t* block = blocks + 8 * i;
    std::uint32_t left = load32_be(block) ^ inLeft;
    std::uint32_t right = load32_be(block + 4) ^ inRight ^ left;
    // Two rounds per pass, so the halves never need exchanging in the loop.
    for (std::size_t r = 0; r < n; r += 2) {
      left ^= roundF(right, load16_be(keys + 2 * r));
      right ^= roundF(left, load16_be(keys + 2 * r + 2));
    }
    // After an even number of rounds the block holds (R, L) once exchanged.
    store32_be(block, right ^ outLeft);
    store32_be(block + 4, left ^ right ^ outRight);
  }
}

}  // namespace qeb
