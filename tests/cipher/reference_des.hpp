#pragma once
// DES written step by step with the working tables of the 16-bit design:
// PC-1 in destination form, per-bit initial-permutation masks, S-box words
// pre-shifted into their nibble, P and the final permutation bit by bit.
// The library's combined S-box/P tables and bit-swap permutations are
// compared with it.
#include <cstdint>

#include "cipher/des.hpp"

namespace qeb::test {

// With prepare set, bit 7 of every key byte is first replaced by the odd
// parity of bits 0-6 (this system's DES); without it, the standard DES
// key schedule of the key as given.
void referenceDesKeySchedule(int direction, const std::uint8_t* key, DesSchedule& schedule, bool prepare = true);
void referenceDesBlock(std::uint8_t* block, const DesSchedule& schedule);

}  // namespace qeb::test
