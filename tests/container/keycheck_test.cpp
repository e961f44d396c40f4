/*
 * Checks the two key bytes that makeKeyCheck derives and the name hiding done by cryptName against
 * FEAL-64 run directly on a zero block. keystream rebuilds the expected byte sequence from the
 * cipher calls alone, and randomKey supplies seeded keys. Both functions are held to depend on the
 * first eight key bytes only, and cryptName must undo itself when applied twice.
 */
#include <gtest/gtest.h>

#include "cipher/feal.hpp"
#include "container/keycheck.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

Key randomKey(std::uint64_t seed) {
  test::Bytes bytes = test::randomBytes(kKeySize, seed);
  Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// Byte 0 of the zero block enciphered 1, 2, ... times with FEAL-64.
std::string keystream(const Key& key, std::size_t count) {
  FealSchedule schedule;
  fealKeySchedule(64, 0, std::span<const std::uint8_t, 8>(key.data(), 8), schedule);
  std::array<std::uint8_t, 8> block{};
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // The block is enciphered in place and carries over to the next pass, so byte i comes from i +
    // 1 encipherings and does not depend on the name.
    fealBlock(64, block, schedule);
    out.push_back(static_cast<char>(block[0]));
  }
  return out;
}

TEST(KeyCheck, IsTheZeroBlockUnderFeal64) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Key key = randomKey(seed);
    std::array<std::uint8_t, 2> check{};
    makeKeyCheck(key, check);
    FealSchedule schedule;
    fealKeySchedule(64, 0, std::span<const std::uint8_t, 8>(key.data(), 8), schedule);
    std::array<std::uint8_t, 8> block{};
    fealBlock(64, block, schedule);
    EXPECT_EQ(check[0], block[0]);
    EXPECT_EQ(check[1], block[1]);
    // The first keystream byte of a name is the first check byte.
    EXPECT_EQ(static_cast<std::uint8_t>(cryptName(key, std::string(1, '\0'))[0]), check[0]);
  }
}

TEST(KeyCheck, IgnoresKeyBytesEightToFifteen) {
  Key a = randomKey(7), b = a;
  for (std::size_t i = 8; i < 16; ++i) b[i] = static_cast<std::uint8_t>(~b[i]);
  std::array<std::uint8_t, 2> checkA{}, checkB{};
  makeKeyCheck(a, checkA);
  makeKeyCheck(b, checkB);
  EXPECT_EQ(checkA, checkB);
  EXPECT_EQ(cryptName(a, "REPORT.TXT"), cryptName(b, "REPORT.TXT"));
  // One changed bit in byte 0 must alter the hidden name; without this, the equalities above would
  // also hold for code that ignores the key altogether.
  b[0] ^= 1;
  makeKeyCheck(b, checkB);
  EXPECT_NE(cryptName(a, "REPORT.TXT"), cryptName(b, "REPORT.TXT"));
}

TEST(CryptName, IsAnOutputFeedbackKeystreamThatRestartsPerName) {
  Key key = randomKey(11);
  const std::string name = "ABCDEFGH.TXT";
  const std::string stream = keystream(key, name.size());
  std::string hidden = cryptName(key, name);
  ASSERT_EQ(hidden.size(), name.size());
  for (std::size_t i = 0; i < name.size(); ++i) EXPECT_EQ(static_cast<char>(name[i] ^ stream[i]), hidden[i]) << i;
  EXPECT_EQ(cryptName(key, hidden), name);
  EXPECT_EQ(cryptName(key, name), hidden) << "same name, same key, same result";
  EXPECT_EQ(cryptName(key, ""), "");
}

TEST(CryptName, KeepsZeroAndLineFeedBytesByLength) {
  Key key = randomKey(3);
  const std::string stream = keystream(key, 4);
  // Chosen so that the hidden form holds a zero byte and a line feed.
  std::string name = {stream[0], static_cast<char>(stream[1] ^ '\n'), 'A', 'B'};
  // XOR with the stream turns byte 0 into stream[0] ^ stream[0] = 0 and byte 1 into a line feed,
  // so code that stopped at either byte would lose the rest.
  std::string hidden = cryptName(key, name);
  EXPECT_EQ(hidden[0], '\0');
  EXPECT_EQ(hidden[1], '\n');
  EXPECT_EQ(cryptName(key, hidden), name);
}

}  // namespace
}  // namespace qeb
