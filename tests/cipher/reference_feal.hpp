#pragma once
// FEAL-N written step by step as the algorithm is described: byte-wise
// key processing in a 160-byte working area, each half held as two 16-bit
// quantities, one round per loop pass with the halves exchanged. The
// library's word-wide form is compared with it.
#include <cstdint>

namespace qeb::test {

void referenceFealKeySchedule(int rounds, int direction, const std::uint8_t* key, std::uint8_t* schedule);
void referenceFealBlock(int rounds, std::uint8_t* block, const std::uint8_t* schedule);

}  // namespace qeb::test
