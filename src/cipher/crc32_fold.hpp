#pragma once
// The folding forms of the CRC-32, built for processors with the
// carry-less multiplication (crc32_clmul.cpp) and with its 256-bit form
// (crc32_vpclmul.cpp); each called only where the processor has it.
#include <cstddef>
#include <cstdint>

namespace qeb {

// Folds whole 16-byte units of `data` (`size` a multiple of 16, at least
// 64) into the running register value `state` (the CRC before its final
// XOR) and returns the new one.
std::uint32_t crc32Fold(std::uint32_t state, const std::uint8_t* data, std::size_t size);
// The same 128 bytes a step, for the AVX2 path; `size` at least 256.
std::uint32_t crc32FoldWide(std::uint32_t state, const std::uint8_t* data, std::size_t size);

}  // namespace qeb
