#pragma once
// FEAL-N over groups of 8 blocks in plain 64-bit words, one word per byte
// position (byte-wise additions done within the word): the portable path's
// many-block form, for processors without wide registers. Same bytes as
// fealBlocks. `in` and `out` are the same buffer or do not overlap; the
// lanes hold a schedule of 2N + 16 bytes.
#include <cstddef>
#include <cstdint>

#include "cipher/lanes.hpp"

namespace qeb {

inline constexpr std::size_t kFealGroupSwar = 8;

void fealSwar(int rounds, const FealLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups);

}  // namespace qeb
