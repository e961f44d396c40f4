#pragma once
// FEAL-N, DES and IDEA over many blocks (ECB) on a chosen path: whole
// groups in the path's wide registers, the blocks after the last whole
// group through the single-block form. Every path gives the bytes of
// fealBlocks, desBlocks and ideaBlocks. `in` and `out` are the same buffer
// or do not overlap.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/cipher_path.hpp"
#include "cipher/des.hpp"

namespace qeb {

// `rounds` must satisfy fealRoundsDefined (otherwise `out` receives the
// blocks unchanged, as fealBlocks leaves them).
void fealBlocksOn(CipherPath path, int rounds, std::span<const std::uint8_t> schedule,
                  const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// Eight rounds, a schedule of 52 sub-keys.
void ideaBlocksOn(CipherPath path, std::span<const std::uint16_t> schedule,
                  const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// DES in place, bitsliced: 64 blocks per group on the portable path, 128
// for SSE2, 256 for AVX2.
void desBlocksOn(CipherPath path, const DesSchedule& schedule, std::uint8_t* blocks,
                 std::size_t count);

}  // namespace qeb
