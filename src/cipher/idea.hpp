#pragma once
// IDEA: 64-bit blocks, 128-bit key, big-endian 16-bit words throughout.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qeb {

inline constexpr int kIdeaRounds = 8;

// 6R + 4 sub-keys, 52 for the eight rounds every caller uses.
using IdeaSchedule = std::array<std::uint16_t, 6 * kIdeaRounds + 4>;

// Product modulo 65537, the word 0 standing for 65536.
std::uint16_t ideaMul(std::uint16_t a, std::uint16_t b);

// The y with x (.) y = 1; 0 and 1 are their own inverses.
std::uint16_t ideaMulInverse(std::uint16_t x);

// rounds 1..8; direction 0: encryption form, any other value: the inverted
// decryption form. Writes 6 * rounds + 4 sub-keys. A round count outside
// 1..8 is asserted in debug builds and writes nothing (or leaves blocks
// unchanged) otherwise.
void ideaKeySchedule(int rounds, int direction, std::span<const std::uint8_t, 16> key,
                     std::span<std::uint16_t> schedule);

void ideaBlock(int rounds, std::span<std::uint8_t, 8> block, std::span<const std::uint16_t> schedule);

// The same over `count` consecutive blocks (ECB), in place.
void ideaBlocks(int rounds, std::uint8_t* blocks, std::size_t count, std::span<const std::uint16_t> schedule);

// The single-block form for chains that go one block at a time (CBC
// encryption), eight rounds, keyed by the sub-keys as the multiplications
// want them: each factor as a 32-bit word (65536 for the word 0), with
// what the product is when the other factor is 0 (1 - k, as a word), so
// that no step depends on a comparison's outcome. Key material, to be
// wiped after use.
struct IdeaChainKeys {
  struct SubKey {
    std::uint32_t factor = 0;     // the additive sub-keys as they are
    std::uint32_t oneMinusK = 0;  // (1 - k) modulo 65536
  };
  std::array<SubKey, 6 * kIdeaRounds + 4> subKeys{};
};

// False (and keys unusable) when the schedule is shorter than 52 sub-keys.
bool ideaChainKeys(std::span<const std::uint16_t> schedule, IdeaChainKeys& keys);
// The block as a big-endian 64-bit value (byte 0 the most significant).
std::uint64_t ideaChainBlock(const IdeaChainKeys& keys, std::uint64_t block);

}  // namespace qeb
