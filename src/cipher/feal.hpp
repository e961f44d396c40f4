#pragma once
// FEAL-N: 64-bit blocks, 64-bit key, an even number N of rounds.
//
// A schedule is 2N + 16 bytes: sub-key K(i) is bytes 2i and 2i+1. In
// encryption order it is K(0) .. K(N+7) as the key schedule produces them;
// in decryption order K(N-1) .. K(0), K(N+4) .. K(N+7), K(N) .. K(N+3), so
// that the one block operation deciphers under it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qeb {

inline constexpr int kFealMinRounds = 2;
inline constexpr int kFealMaxRounds = 72;

// Room for the schedule of any round count FEAL-N defines.
using FealSchedule = std::array<std::uint8_t, 2 * kFealMaxRounds + 16>;

// FEAL-N is defined for even round counts from 2 to 72; callers refuse any
// other count before a schedule is built.
constexpr bool fealRoundsDefined(std::int64_t rounds) {
  return rounds >= kFealMinRounds && rounds <= kFealMaxRounds && rounds % 2 == 0;
}
constexpr std::size_t fealScheduleSize(int rounds) { return 2 * static_cast<std::size_t>(rounds) + 16; }

// direction 0: encryption order; 1: decryption order; any other value
// writes nothing. Writes exactly fealScheduleSize(rounds) bytes.
//
// Here and in the block operations `rounds` must satisfy
// fealRoundsDefined; debug builds assert it, other builds write nothing
// (and leave blocks unchanged) rather than run an undefined cipher.
void fealKeySchedule(int rounds, int direction, std::span<const std::uint8_t, 8> key, std::span<std::uint8_t> schedule);

// Transforms one block in place; any 2N + 16 bytes are a usable schedule.
void fealBlock(int rounds, std::span<std::uint8_t, 8> block, std::span<const std::uint8_t> schedule);

// The same over `count` consecutive blocks (ECB), in place.
void fealBlocks(int rounds, std::uint8_t* blocks, std::size_t count, std::span<const std::uint8_t> schedule);

// The single-block form for chains that go one block at a time (CBC
// encryption): the schedule is checked once, and each block then costs
// only its rounds, worked byte by byte so that every step is one
// instruction on the chain of dependent steps.
struct FealChainKeys {
  int rounds = 0;
  const std::uint8_t* schedule = nullptr;
};

// False (and keys unusable) when `rounds` is not defined or the schedule
// too short.
bool fealChainKeys(int rounds, std::span<const std::uint8_t> schedule, FealChainKeys& keys);
// The block as a big-endian 64-bit value (byte 0 the most significant), so
// that a chain keeps it in registers from one cipher to the next.
std::uint64_t fealChainBlock(const FealChainKeys& keys, std::uint64_t block);

}  // namespace qeb
