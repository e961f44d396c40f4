#include "cipher/lanes.hpp"

#include <cstring>

namespace qeb {
namespace {

template <std::size_t N>
void repeatByte(Repeated<N>& entry, std::uint8_t value) {
  std::memset(entry.bytes, value, N);
}

// In the machine's own order: the wide forms add and multiply 16-bit lanes
// natively.
template <std::size_t N>
void repeatWord(Repeated<N>& entry, std::uint16_t value) {
  for (std::size_t i = 0; i < N; i += 2) std::memcpy(entry.bytes + i, &value, 2);
}

}  // namespace

void prepareFealLanes(int rounds, const FealSchedule& schedule, FealLanes& lanes) {
  const std::size_t size = fealScheduleSize(rounds);
  for (std::size_t i = 0; i < size && i < schedule.size(); ++i) repeatByte(lanes.bytes[i], schedule[i]);
}

void prepareIdeaLanes(const IdeaSchedule& schedule, IdeaLanes& lanes) {
  for (std::size_t i = 0; i < schedule.size(); ++i) {
    IdeaLanes::SubKey& key = lanes.subKeys[i];
    repeatWord(key.k, schedule[i]);
    repeatWord(key.oneMinusK, static_cast<std::uint16_t>(1u - schedule[i]));
    key.isZero = schedule[i] == 0;
  }
}

void prepareDesSlices(const DesSchedule& schedule, DesSlicedKeys& slices) {
  for (std::size_t r = 0; r < 16; ++r) {
    const std::uint32_t w0 = schedule.roundKeys[r][0];
    const std::uint32_t w1 = schedule.roundKeys[r][1];
    for (std::size_t b = 0; b < 48; ++b) {
      // Sub-key bit b + 1: bits 1-24 in word 0 and 25-48 in word 1, each
      // from bit position 23 down.
      const std::uint32_t bit = b < 24 ? (w0 >> (23 - b)) & 1u : (w1 >> (47 - b)) & 1u;
      repeatByte(slices.bits[r][b], bit != 0 ? 0xFF : 0x00);
    }
  }
}

}  // namespace qeb
