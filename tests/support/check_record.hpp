#pragma once
// What a container's check record must be, computed apart from qeb's own
// code: the CRC-32 bit by bit from its definition and the block through
// the ciphers' reference forms.
#include <array>
#include <cstdint>

#include "support/files.hpp"

namespace qeb::test {

using Key16 = std::array<std::uint8_t, 16>;

std::uint32_t bitwiseCrc32(const Bytes& data);

// The first four bytes of the block (CRC-32 of `plain`, `sizeField`, each
// little-endian) enciphered by FEAL-N (`rounds`), DES and IDEA as `mask`
// selects them, in that order; all zero is written with a first byte 1.
std::array<std::uint8_t, 4> expectedCheckRecord(const Key16& key, unsigned mask, int rounds, const Bytes& plain,
                                                std::uint32_t sizeField);
inline std::array<std::uint8_t, 4> expectedCheckRecord(const Key16& key, unsigned mask, int rounds,
                                                       const Bytes& plain) {
  return expectedCheckRecord(key, mask, rounds, plain, static_cast<std::uint32_t>(plain.size()));
}

// The four bytes at file offsets 21-24 of a container.
std::array<std::uint8_t, 4> recordOf(const Bytes& container);

}  // namespace qeb::test
