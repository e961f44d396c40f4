#pragma once
// DES over many blocks at once, bitsliced: 64 blocks per group in 64-bit
// words, 128 in SSE2 registers, 256 in AVX2 registers. Each gives exactly
// the bytes of desBlocks for any count; the blocks after the last whole
// group go through the table-driven form. Decryption is the same call with
// a schedule in decryption order.
//
// These are for runs of independent blocks (ECB both ways, CBC decryption);
// a serial chain such as CBC encryption is faster block by block through
// desRunBlocks.
#include <cstddef>
#include <cstdint>

#include "cipher/des.hpp"

namespace qeb {

// ECB over `count` blocks in place, with identical bytes to desBlocks for any count (a scalar tail inside).
void desSlicedBlocksPortable(const DesSchedule& schedule, std::uint8_t* blocks, std::size_t count);
#if defined(QEB_X86_64)
void desSlicedBlocksSse2(const DesSchedule& schedule, std::uint8_t* blocks, std::size_t count);   // x86-64 builds only
void desSlicedBlocksAvx2(const DesSchedule& schedule, std::uint8_t* blocks, std::size_t count);   // x86-64 builds only, caller checks the processor
#endif

}  // namespace qeb
