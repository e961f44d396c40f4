#pragma once
// FEAL-N, DES and IDEA over many blocks (ECB) on a chosen path, keyed by a
// CascadeKeys record: whole groups in the path's wide registers, then the
// blocks after the last whole group through the single-block form, here
// for every cipher and path alike. Every path gives the bytes of
// fealBlocks, desBlocks and ideaBlocks. `in` and `out` are the same buffer
// or do not overlap. A path the processor lacks gives way to the best one.
#include <cstddef>
#include <cstdint>

#include "cipher/cascade_keys.hpp"
#include "cipher/cipher_path.hpp"

namespace qeb {

// FEAL-N with keys.fealRounds, which must satisfy fealRoundsDefined
// (otherwise `out` receives the blocks unchanged, as fealBlocks leaves
// them).
void fealBlocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t count);

// Eight rounds.
void ideaBlocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t count);

// Bitsliced: 64 blocks per group on the portable path, 128 for SSE2, 256
// for AVX2.
void desBlocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t count);

}  // namespace qeb
