#pragma once
// FEAL-N over groups of blocks at once, each register holding one byte
// position of many blocks (16 blocks for SSE2, 32 for AVX2). Same bytes as
// fealBlocks. `in` and `out` are the same buffer or do not overlap; the
// lanes hold a schedule of 2N + 16 bytes.
#include <cstddef>
#include <cstdint>

#include "cipher/lanes.hpp"

namespace qeb {

inline constexpr std::size_t kFealGroupSse2 = 16;
inline constexpr std::size_t kFealGroupAvx2 = 32;

void fealWideSse2(int rounds, const FealLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups);
void fealWideAvx2(int rounds, const FealLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups);

}  // namespace qeb
