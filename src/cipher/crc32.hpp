#pragma once
// CRC-32 over the plain data of a container, for its check record: the
// reflected polynomial 0xEDB88320 with initial value and final XOR
// 0xFFFFFFFF (the CRC of "123456789" is 0xCBF43926). The portable form
// takes eight bytes a step through eight tables; where the processor
// multiplies without carries, the SSE2 and AVX2 paths fold 64 bytes a step
// with that multiplication, the AVX2 path 128 bytes in its 256-bit form
// where the processor has that. Every form gives the same value.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/cipher_path.hpp"

namespace qeb {

// The CRC of `data` following the bytes before it, whose CRC is `crc` (0
// for none), on the path in force.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);
// The same on a chosen path; a path the processor lacks, or a processor
// without the carry-less multiplication, takes the portable form.
std::uint32_t crc32On(CipherPath path, std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// The CRC of two runs of bytes one after the other, from the CRC of each
// and the length of the second: pieces of one file checked apart, on
// different threads, give the file's CRC.
std::uint32_t crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

// Whether this processor has the carry-less multiplication the wide
// paths fold with.
bool crc32FoldsOnThisProcessor();

}  // namespace qeb
