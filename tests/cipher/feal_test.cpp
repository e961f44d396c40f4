// FEAL-N: schedules and round trips for every defined round count, the
// decryption-order layout, refused directions and round counts, and the
// word-wide form against the step-by-step reference.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "cipher/feal.hpp"
#include "cipher/reference_feal.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

using Key = std::span<const std::uint8_t, 8>;

Key keyAt(const Bytes& keys, std::size_t i) { return Key(keys.data() + 8 * i, 8); }
std::span<std::uint8_t, 8> blockAt(Bytes& data, std::size_t i) {
  return std::span<std::uint8_t, 8>(data.data() + 8 * i, 8);
}

class FealRoundCount : public ::testing::TestWithParam<int> {
 protected:
  int n() const { return GetParam(); }
  std::size_t size() const { return fealScheduleSize(n()); }
};

TEST_P(FealRoundCount, ScheduleWritesExactlyTwoNPlusSixteenBytes) {
  const Bytes key = randomBytes(8, 11);
  for (int direction : {0, 1}) {
    FealSchedule zeros, ones;
    zeros.fill(0x00);
    ones.fill(0xFF);
    fealKeySchedule(n(), direction, keyAt(key, 0), zeros);
    fealKeySchedule(n(), direction, keyAt(key, 0), ones);
    // Every byte of the schedule is written whatever was there before...
    EXPECT_EQ(toHex(zeros.data(), size()), toHex(ones.data(), size())) << "direction " << direction;
    // ...and nothing after it.
    for (std::size_t i = size(); i < zeros.size(); ++i) {
      ASSERT_EQ(zeros[i], 0x00) << "byte " << i << ", direction " << direction;
      ASSERT_EQ(ones[i], 0xFF) << "byte " << i << ", direction " << direction;
    }
  }
}

TEST_P(FealRoundCount, MatchesReferenceForm) {
  constexpr std::size_t kKeys = 16;
  const Bytes keys = randomBytes(8 * kKeys, 300 + static_cast<std::uint64_t>(n()));
  for (std::size_t i = 0; i < kKeys; ++i) {
    for (int direction : {0, 1}) {
      FealSchedule fast{}, reference{};
      fealKeySchedule(n(), direction, keyAt(keys, i), fast);
      referenceFealKeySchedule(n(), direction, keys.data() + 8 * i, reference.data());
      ASSERT_EQ(toHex(fast.data(), size()), toHex(reference.data(), size()))
          << "direction " << direction << ", key " << toHex(keys.data() + 8 * i, 8);
    }
  }
  // Any 2N + 16 bytes serve as a schedule, so the block operations are
  // compared on random schedules as well as on random blocks.
  const Bytes schedules = randomBytes(size() * kKeys, 400 + static_cast<std::uint64_t>(n()));
  Bytes fast = randomBytes(8 * kKeys, 500 + static_cast<std::uint64_t>(n()));
  Bytes reference = fast;
  for (std::size_t i = 0; i < kKeys; ++i) {
    const std::span<const std::uint8_t> schedule(schedules.data() + size() * i, size());
    fealBlock(n(), blockAt(fast, i), schedule);
    referenceFealBlock(n(), reference.data() + 8 * i, schedule.data());
  }
  EXPECT_EQ(toHex(fast), toHex(reference));
}

std::string roundsName(const ::testing::TestParamInfo<int>& param) { return "Rounds" + std::to_string(param.param); }

INSTANTIATE_TEST_SUITE_P(EveryEvenCount, FealRoundCount, ::testing::Range(2, 74, 2), roundsName);

TEST(FealSchedule, DecryptionOrderForTwoRounds) {
  // Sub-key j of the decryption-order schedule is sub-key kOrder[j] of the
  // encryption-order one.
  constexpr int kOrder[10] = {1, 0, 6, 7, 8, 9, 2, 3, 4, 5};
  const Bytes keys = randomBytes(8 * 8, 21);
  for (std::size_t i = 0; i < 8; ++i) {
    FealSchedule enc{}, dec{};
    fealKeySchedule(2, 0, keyAt(keys, i), enc);
    fealKeySchedule(2, 1, keyAt(keys, i), dec);
    for (std::size_t j = 0; j < 10; ++j) {
      const std::size_t k = static_cast<std::size_t>(kOrder[j]);
      EXPECT_EQ(toHex(dec.data() + 2 * j, 2), toHex(enc.data() + 2 * k, 2))
          << "sub-key " << j << " should be K(" << k << ")";
    }
  }
}

TEST(FealSchedule, OtherDirectionsWriteNothing) {
  const Bytes key = randomBytes(8, 31);
  const Bytes background = randomBytes(sizeof(FealSchedule), 32);
  for (int direction : {-1, 2, 3, 256, 0x7FFF, INT_MIN}) {
    for (int rounds : {2, 8, 72}) {
      Bytes schedule = background;
      fealKeySchedule(rounds, direction, keyAt(key, 0), schedule);
      EXPECT_EQ(schedule, background) << "direction " << direction << ", N " << rounds;
    }
  }
}

TEST(FealRoundsDeathTest, UndefinedCountsAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Bytes key = randomBytes(8, 41);
  const Bytes background = randomBytes(sizeof(FealSchedule), 42);
  for (int rounds : {-2, 0, 1, 3, 9, 63, 74, 200}) {
    SCOPED_TRACE("N " + std::to_string(rounds));
    EXPECT_FALSE(fealRoundsDefined(rounds));
    Bytes schedule = background;
    Bytes block = randomBytes(8, 43);
    const Bytes original = block;
    // Debug builds stop at the broken precondition; optimised builds leave
    // everything untouched rather than run an undefined cipher.
    EXPECT_DEBUG_DEATH(fealKeySchedule(rounds, 0, keyAt(key, 0), schedule), "round count");
    EXPECT_DEBUG_DEATH(fealBlock(rounds, blockAt(block, 0), background), "round count");
    EXPECT_EQ(schedule, background);
    EXPECT_EQ(block, original);
  }
}

}  // namespace
}  // namespace qeb::test
