#pragma once
// Key material prepared for the many-block forms: each sub-key (or sub-key
// bit) repeated to fill a register, stored once per key so that the rounds
// take it straight from memory. A form for a narrower register reads the
// first bytes of the same entry, so one preparation serves every path.
#include <cstddef>
#include <cstdint>

#include "cipher/des.hpp"
#include "cipher/feal.hpp"
#include "cipher/idea.hpp"

namespace qeb {

// A value repeated over N bytes (a byte, a 16-bit word or a 64-bit pattern).
template <std::size_t N>
struct alignas(N) Repeated {
  std::uint8_t bytes[N];
};

// As wide as the widest register of any path.
using WideRepeat = Repeated<32>;

// Every byte of a FEAL-N schedule, one entry per byte.
struct FealLanes {
  WideRepeat bytes[2 * kFealMaxRounds + 16];
};

// The 52 sub-keys of eight IDEA rounds in 16-bit lanes, each with what
// the multiplication needs for it: 1 - k, the product when the other
// factor is 0 (65536), and whether k itself is 0.
struct IdeaLanes {
  struct SubKey {
    WideRepeat k;
    WideRepeat oneMinusK;
    bool isZero;
  };
  SubKey subKeys[IdeaSchedule{}.size()];
};

// The DES round keys as one pattern per sub-key bit and round, all ones or
// all zeros: XORing it into a bit slice keys every block of a group. Kept
// at 16 bytes (broadcast into wider registers) so that the table stays a
// small part of the first-level cache beside the group.
struct DesSlicedKeys {
  Repeated<16> bits[16][48];
};

// `rounds` must satisfy fealRoundsDefined.
void prepareFealLanes(int rounds, const FealSchedule& schedule, FealLanes& lanes);
void prepareIdeaLanes(const IdeaSchedule& schedule, IdeaLanes& lanes);
void prepareDesSlices(const DesSchedule& schedule, DesSlicedKeys& slices);

}  // namespace qeb
