#pragma once
// DES with this system's key preparation: bit 7 of every key byte is first
// replaced by the odd parity of bits 0-6, then standard DES follows. Keys
// that already have odd parity give exactly the standard result.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qeb {

// 16 round keys; word 0 holds sub-key bits 1-24 and word 1 bits 25-48,
// bit 1 at bit position 23. Rounds 1..16 in encryption order, 16..1 in
// decryption order.
struct DesSchedule {
  std::array<std::array<std::uint32_t, 2>, 16> roundKeys{};
};

// Replaces bit 7 of each byte by the odd parity of its bits 0-6, in place.
void desKeyParity(std::span<std::uint8_t, 8> key);

// direction 0: encryption order; any other value: decryption order. The
// caller's key bytes are not changed.
void desKeySchedule(int direction, std::span<const std::uint8_t, 8> key, DesSchedule& schedule);

void desBlock(std::span<std::uint8_t, 8> block, const DesSchedule& schedule);

// The same over `count` consecutive blocks (ECB), in place.
void desBlocks(std::uint8_t* blocks, std::size_t count, const DesSchedule& schedule);

// A schedule's round keys rearranged for the table-driven rounds, one
// S-box input group per byte. Built once per buffer, not once per block;
// it is key material, to be wiped after use.
struct DesRoundKeys {
  std::array<std::uint32_t, 32> words{};
};

void desPrepareRounds(const DesSchedule& schedule, DesRoundKeys& rounds);

// desBlocks with the round keys already rearranged.
void desRunBlocks(const DesRoundKeys& rounds, std::uint8_t* blocks, std::size_t count);

}  // namespace qeb
