#pragma once
// DES over whole groups of blocks at once, bitsliced: 64 blocks per group
// in 64-bit words, 128 in SSE2 registers, 256 in AVX2 registers, each the
// bytes of desBlocks. Decryption is the same call with keys sliced from a
// schedule in decryption order.
//
// These are for runs of independent blocks (ECB both ways, CBC
// decryption); a serial chain such as CBC encryption is faster block by
// block through desRunBlocks.
#include <cstddef>
#include <cstdint>

#include "cipher/lanes.hpp"

namespace qeb {

inline constexpr std::size_t kDesGroupPortable = 64;
inline constexpr std::size_t kDesGroupSse2 = 128;
inline constexpr std::size_t kDesGroupAvx2 = 256;

// `groups` whole groups in place.
void desSlicedPortable(const DesSlicedKeys& keys, std::uint8_t* blocks, std::size_t groups);
#if defined(QEB_X86_64)
void desSlicedSse2(const DesSlicedKeys& keys, std::uint8_t* blocks, std::size_t groups);
// Only when the processor has AVX2.
void desSlicedAvx2(const DesSlicedKeys& keys, std::uint8_t* blocks, std::size_t groups);
#endif

}  // namespace qeb
