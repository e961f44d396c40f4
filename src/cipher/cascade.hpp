#pragma once
// The file cascade: FEAL-N, then DES, then IDEA when enciphering, the reverse
// when deciphering, each only when its bit is set in the mask, chained as
// ECB or CBC over a whole buffer of blocks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/des.hpp"
#include "cipher/feal.hpp"
#include "cipher/idea.hpp"

namespace qeb {

inline constexpr unsigned kCipherFeal = 1;
inline constexpr unsigned kCipherDes = 2;
inline constexpr unsigned kCipherIdea = 4;

enum class CascadeDirection { encrypt, decrypt };

inline constexpr int kChainEcb = 1;
inline constexpr int kChainCbc = 2;

// The schedules of one file, already in the order for its direction.
struct Cascade {
  unsigned mask = 0;                 // bit 0 FEAL-N, bit 1 DES, bit 2 IDEA
  int fealRounds = 0;                // only read when FEAL-N is selected
  const FealSchedule* feal = nullptr;
  const DesSchedule* des = nullptr;
  const IdeaSchedule* idea = nullptr;
};

// Transforms `count` 8-byte blocks of `data` in place. chainMode 1 is ECB,
// 2 is CBC with `chainValue` as the feedback register, carried from one call
// to the next; any other chainMode leaves the blocks unchanged.
void runCascade(const Cascade& cascade, CascadeDirection direction, int chainMode,
                std::span<std::uint8_t, 8> chainValue, std::uint8_t* data, std::size_t count);

}  // namespace qeb
