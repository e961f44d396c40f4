#pragma once
// IDEA over groups of blocks at once, each register holding one 16-bit
// word of many blocks (8 blocks for SSE2, 16 for AVX2). Same bytes as
// ideaBlocks with eight rounds. `in` and `out` are the same buffer or do
// not overlap.
#include <cstddef>
#include <cstdint>

#include "cipher/lanes.hpp"

namespace qeb {

inline constexpr std::size_t kIdeaGroupSse2 = 8;
inline constexpr std::size_t kIdeaGroupAvx2 = 16;

void ideaWideSse2(const IdeaLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups);
void ideaWideAvx2(const IdeaLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups);

}  // namespace qeb
