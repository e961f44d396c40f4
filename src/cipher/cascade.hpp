#pragma once
// The file cascade: FEAL-N, then DES, then IDEA when enciphering, the reverse
// when deciphering, each only when its bit is set in the mask, chained as
// ECB or CBC over a whole buffer of blocks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/cascade_keys.hpp"

namespace qeb {

inline constexpr int kChainEcb = 1;
inline constexpr int kChainCbc = 2;

// Transforms `count` 8-byte blocks of `data` in place, in the direction of
// the keys. chainMode 1 is ECB, 2 is CBC with `chainValue` as the feedback
// register, carried from one call to the next; any other chainMode leaves
// the blocks unchanged.
void runCascade(const CascadeKeys& keys, int chainMode, std::span<std::uint8_t, 8> chainValue, std::uint8_t* data,
                std::size_t count);

}  // namespace qeb
