// IDEA: the arithmetic modulo 65537, round trips, the sub-key layout, and
// the library's forms against the reference written from the definition.
#include <gtest/gtest.h>

#include <array>

#include "cipher/idea.hpp"
#include "cipher/reference_idea.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

using Key = std::span<const std::uint8_t, 16>;
// Key number i in a buffer of consecutive 16-byte keys. The result is a view that owns nothing, so
// the buffer must outlive it and hold at least 16 * (i + 1) bytes.
Key keyAt(const Bytes& keys, std::size_t i) { return Key(keys.data() + 16 * i, 16); }

TEST(IdeaArithmetic, MultiplicationCases) {
  struct Case {
    std::uint16_t a, b, product;
  };
  // A word of 0 stands for 65536, which is -1 modulo 65537, as operand and as result alike. 32769
  // * 2 = 65538 leaves 1.
  const Case cases[] = {
      {0, 0, 1},                         // 65536 * 65536 = 1
      {0, 1, 0},                         // 65536
      {2, 32768, 0},                     // 65536
      {32769, 2, 1}, {65535, 65535, 4},  // (-2) * (-2)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ideaMul(c.a, c.b), c.product) << c.a << " * " << c.b;
    // Both orders are tried because the word 0 needs special treatment on whichever side it
    // appears.
    EXPECT_EQ(ideaMul(c.b, c.a), c.product) << c.b << " * " << c.a;
  }
}

TEST(IdeaArithmetic, MultiplicationMatchesProductModulo65537) {
  for (std::uint32_t a : {0u, 1u, 2u, 32768u, 32769u, 65535u}) {
    // The counter is 32 bits wide: a 16-bit one would wrap to 0 after 65535 and the loop would not
    // end.
    for (std::uint32_t b = 0; b < 65536; ++b) {
      const auto x = static_cast<std::uint16_t>(a), y = static_cast<std::uint16_t>(b);
      ASSERT_EQ(ideaMul(x, y), referenceIdeaMul(x, y)) << a << " * " << b;
    }
  }
  const Bytes pairs = randomBytes(4 * 200000, 111);
  for (std::size_t i = 0; i < pairs.size(); i += 4) {
    const auto x = static_cast<std::uint16_t>((pairs[i] << 8) | pairs[i + 1]);
    const auto y = static_cast<std::uint16_t>((pairs[i + 2] << 8) | pairs[i + 3]);
    ASSERT_EQ(ideaMul(x, y), referenceIdeaMul(x, y)) << x << " * " << y;
  }
}

TEST(IdeaArithmetic, InverseCases) {
  struct Case {
    std::uint16_t x, inverse;
  };
  // 0 is its own inverse, since (-1) * (-1) = 1. 3 * 21846 = 65538, which is 1, and 65535 * 32768
  // is (-2) * 32768 = -65536, again 1.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 32769}, {3, 21846}, {65535, 32768}};
  for (const Case& c : cases) EXPECT_EQ(ideaMulInverse(c.x), c.inverse) << c.x;
}

// 65537 is prime, so each of the values 1 to 65536 has an inverse; the loop covers them all, with
// 0 as 65536.
TEST(IdeaArithmetic, EveryWordTimesItsInverseIsOne) {
  for (std::uint32_t x = 0; x < 65536; ++x) {
    const auto word = static_cast<std::uint16_t>(x);
    ASSERT_EQ(ideaMul(word, ideaMulInverse(word)), 1) << x;
  }
}

TEST(IdeaKeySchedule, KeyWordsAreBigEndian) {
  const Bytes keys = randomBytes(16 * 20, 121);
  for (std::size_t i = 0; i < 20; ++i) {
    IdeaSchedule schedule{};
    ideaKeySchedule(kIdeaRounds, 0, keyAt(keys, i), schedule);
    for (std::size_t w = 0; w < 8; ++w) {
      // In encryption order the first eight sub-keys are the key itself, read as eight words with
      // the high byte first.
      EXPECT_EQ(schedule[w], (keys[16 * i + 2 * w] << 8) | keys[16 * i + 2 * w + 1]);
      // Exchanging the two bytes of a word changes that sub-key.
      Bytes swapped(keys.begin() + static_cast<long>(16 * i), keys.begin() + static_cast<long>(16 * i + 16));
      // Swapping two equal bytes would leave the key as it was and the schedules equal. So 12 12
      // first becomes 48 12 and then, swapped, 12 48.
      if (swapped[2 * w] == swapped[2 * w + 1]) swapped[2 * w] ^= 0x5A;
      std::swap(swapped[2 * w], swapped[2 * w + 1]);
      IdeaSchedule other{};
      ideaKeySchedule(kIdeaRounds, 0, keyAt(swapped, 0), other);
      EXPECT_NE(other, schedule);
    }
  }
}

TEST(IdeaKeySchedule, WritesSixRPlusFourSubKeys) {
  const Bytes key = randomBytes(16, 131);
  for (int rounds = 1; rounds <= kIdeaRounds; ++rounds) {
    for (int direction : {0, 1}) {
      // Opposite backgrounds expose both kinds of error: a sub-key left unwritten differs between
      // the two arrays, and a stray write past the end cannot match both 0 and 0xFFFF.
      IdeaSchedule zeros, ones;
      zeros.fill(0);
      ones.fill(0xFFFF);
      ideaKeySchedule(rounds, direction, keyAt(key, 0), zeros);
      ideaKeySchedule(rounds, direction, keyAt(key, 0), ones);
      // Six sub-keys for each round and four for the output transformation: 10 for one round, 52
      // for eight.
      const std::size_t count = 6 * static_cast<std::size_t>(rounds) + 4;
      for (std::size_t i = 0; i < zeros.size(); ++i) {
        if (i < count) {
          ASSERT_EQ(zeros[i], ones[i]) << "R " << rounds << ", sub-key " << i;
        } else {
          ASSERT_EQ(zeros[i], 0) << "R " << rounds << ", sub-key " << i;
          ASSERT_EQ(ones[i], 0xFFFF) << "R " << rounds << ", sub-key " << i;
        }
      }
    }
  }
}

TEST(IdeaReference, ScheduleAndBlockMatchForEveryRoundCount) {
  constexpr std::size_t kKeys = 40;
  for (int rounds = 1; rounds <= kIdeaRounds; ++rounds) {
    const Bytes keys = randomBytes(16 * kKeys, 150 + static_cast<std::uint64_t>(rounds));
    Bytes fast = randomBytes(8 * kKeys, 160 + static_cast<std::uint64_t>(rounds));
    Bytes reference = fast;
    const std::size_t count = 6 * static_cast<std::size_t>(rounds) + 4;
    for (std::size_t i = 0; i < kKeys; ++i) {
      for (int direction : {0, 1}) {
        IdeaSchedule ours{}, theirs{};
        ideaKeySchedule(rounds, direction, keyAt(keys, i), ours);
        referenceIdeaKeySchedule(rounds, direction, keys.data() + 16 * i, theirs.data());
        // Only the sub-keys in use are compared. A mismatch ends the test here, before any block
        // is run under schedules that disagree.
        ASSERT_EQ(std::vector<std::uint16_t>(ours.begin(), ours.begin() + static_cast<long>(count)),
                  std::vector<std::uint16_t>(theirs.begin(), theirs.begin() + static_cast<long>(count)))
            << "R " << rounds << ", direction " << direction;
        ideaBlock(rounds, std::span<std::uint8_t, 8>(fast.data() + 8 * i, 8), ours);
        referenceIdeaBlock(rounds, reference.data() + 8 * i, theirs.data());
      }
    }
    EXPECT_EQ(toHex(fast), toHex(reference)) << "R " << rounds;
  }
}

}  // namespace
}  // namespace qeb::test
