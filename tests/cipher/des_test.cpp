// DES: this system's key preparation, round trips, and the table-driven
// form against the step-by-step reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>

#include "cipher/bytes.hpp"
#include "cipher/des.hpp"
#include "cipher/des_chain.hpp"
#include "cipher/reference_des.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

using Key = std::array<std::uint8_t, 8>;

Key keyFrom(const std::string& hex) {
  const Bytes bytes = fromHex(hex);
  Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}
Key keyAt(const Bytes& keys, std::size_t i) {
  Key key{};
  std::copy_n(keys.begin() + static_cast<long>(8 * i), 8, key.begin());
  return key;
}

std::string encipher(const Key& key, const Bytes& plain) {
  DesSchedule schedule;
  desKeySchedule(0, key, schedule);
  Bytes block = plain;
  desBlock(std::span<std::uint8_t, 8>(block.data(), 8), schedule);
  return toHex(block);
}

TEST(DesKeyPreparation, Cases) {
  struct Case {
    const char* key;
    const char* prepared;
  };
  const Case cases[] = {
      {"0000000000000000", "8080808080808080"},  // bit 7 set in every byte
      {"FFFFFFFFFFFFFFFF", "7F7F7F7F7F7F7F7F"},  // every bit but bit 7
      {"0101010101010101", "0101010101010101"},  // already odd
      {"8080808080808080", "8080808080808080"},
      // The published DES keys, all of odd parity already.
      {"133457799BBCDFF1", "133457799BBCDFF1"},
      {"0E329232EA6D0D73", "0E329232EA6D0D73"},
      {"0123456789ABCDEF", "0123456789ABCDEF"},
      {"8001010101010101", "8001010101010101"},
  };
  for (const Case& c : cases) {
    Key key = keyFrom(c.key);
    desKeyParity(key);
    EXPECT_EQ(toHex(key.data(), 8), c.prepared) << "key " << c.key;
  }
}

TEST(DesKeyPreparation, EveryByteGetsOddParityAndKeepsBitsZeroToSix) {
  for (unsigned start = 0; start < 256; start += 8) {
    Key key{};
    for (unsigned i = 0; i < 8; ++i) key[i] = static_cast<std::uint8_t>(start + i);
    const Key original = key;
    desKeyParity(key);
    for (unsigned i = 0; i < 8; ++i) {
      EXPECT_EQ(key[i] & 0x7F, original[i] & 0x7F) << "byte " << start + i;
      EXPECT_EQ(std::popcount(key[i]) % 2, 1) << "byte " << start + i;
    }
  }
}

TEST(DesKeyPreparation, BitSevenIsIgnoredAndBitZeroMatters) {
  const Bytes keys = randomBytes(8 * 200, 51);
  const Bytes flips = randomBytes(200, 52);
  const Bytes plain = randomBytes(8, 53);
  for (std::size_t i = 0; i < 200; ++i) {
    const Key key = keyAt(keys, i);
    const std::string expected = encipher(key, plain);
    Key bit7 = key;
    for (std::size_t b = 0; b < 8; ++b)
      if ((flips[i] >> b) & 1) bit7[b] ^= 0x80;
    if (flips[i] == 0) bit7[i % 8] ^= 0x80;
    EXPECT_EQ(encipher(bit7, plain), expected) << "key " << toHex(key.data(), 8);

    Key bit0 = key;
    bit0[i % 8] ^= 0x01;
    EXPECT_NE(encipher(bit0, plain), expected) << "key " << toHex(key.data(), 8);
  }
  const Bytes zero(8, 0);
  EXPECT_EQ(encipher(keyFrom("0000000000000000"), zero), encipher(keyFrom("8080808080808080"), zero));
}

TEST(DesKeyPreparation, ZeroKeyIsNotStandardDesOfTheZeroKey) {
  // Standard DES ignores bit 0, so the published result for the key of 01
  // bytes on the zero block is also standard DES under the all-zero key.
  const std::string standardZeroKey = "8CA64DE9C1B123A7";
  const Bytes zero(8, 0);
  EXPECT_EQ(encipher(keyFrom("0101010101010101"), zero), standardZeroKey);
  EXPECT_NE(encipher(keyFrom("0000000000000000"), zero), standardZeroKey);

  // It is standard DES under the prepared key 80 80 .. 80.
  DesSchedule standard;
  referenceDesKeySchedule(0, keyFrom("8080808080808080").data(), standard, false);
  Bytes block = zero;
  referenceDesBlock(block.data(), standard);
  EXPECT_EQ(encipher(keyFrom("0000000000000000"), zero), toHex(block));
}

TEST(DesKeySchedule, LeavesTheCallersKeyUnchanged) {
  Bytes keys = randomBytes(8 * 50, 61);
  for (std::size_t i = 0; i < 8; ++i) keys[i] = 0x00;  // every byte prepared
  for (std::size_t i = 8; i < 16; ++i) keys[i] = 0xFF;
  for (std::size_t i = 0; i < 50; ++i) {
    const Key key = keyAt(keys, i);
    for (int direction : {0, 1}) {
      Key passed = key;
      DesSchedule schedule;
      desKeySchedule(direction, passed, schedule);
      EXPECT_EQ(passed, key);
    }
  }
}

TEST(DesReference, KeyScheduleMatches) {
  constexpr std::size_t kKeys = 300;
  const Bytes keys = randomBytes(8 * kKeys, 81);
  for (std::size_t i = 0; i < kKeys; ++i) {
    for (int direction : {0, 1}) {
      DesSchedule fast, reference;
      desKeySchedule(direction, keyAt(keys, i), fast);
      referenceDesKeySchedule(direction, keys.data() + 8 * i, reference);
      ASSERT_EQ(fast.roundKeys, reference.roundKeys)
          << "direction " << direction << ", key " << toHex(keys.data() + 8 * i, 8);
    }
  }
}

TEST(DesReference, BlockMatchesOnAnyRoundKeys) {
  // Random 24-bit round-key words exercise every S-box entry and every
  // permutation bit independently of the key schedule.
  constexpr std::size_t kBlocks = 500;
  const Bytes words = randomBytes(kBlocks * 16 * 2 * 3, 91);
  Bytes fast = randomBytes(8 * kBlocks, 92);
  Bytes reference = fast;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    DesSchedule schedule;
    for (std::size_t r = 0; r < 16; ++r)
      for (std::size_t w = 0; w < 2; ++w) {
        const std::uint8_t* p = words.data() + ((i * 16 + r) * 2 + w) * 3;
        schedule.roundKeys[r][w] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      }
    desBlock(std::span<std::uint8_t, 8>(fast.data() + 8 * i, 8), schedule);
    referenceDesBlock(reference.data() + 8 * i, schedule);
  }
  EXPECT_EQ(toHex(fast), toHex(reference));
}

}  // namespace
}  // namespace qeb::test

namespace qeb::test {
namespace {

// CBC encryption block by block from the public operations: XOR with the
// chain value, encipher, carry the ciphertext on.
void cbcEncryptByBlocks(const DesSchedule& schedule, std::array<std::uint8_t, 8>& chain, std::uint8_t* data,
                        std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* block = data + 8 * i;
    for (std::size_t j = 0; j < 8; ++j) block[j] = static_cast<std::uint8_t>(block[j] ^ chain[j]);
    desBlock(std::span<std::uint8_t, 8>(block, 8), schedule);
    std::copy(block, block + 8, chain.begin());
  }
}

TEST(DesRunCbcEncrypt, MatchesBlockByBlockChainingAcrossCalls) {
  // Counts split over two calls, so the chain value must carry over.
  struct Split {
    std::size_t first;
    std::size_t second;
  };
  const Split splits[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 3}, {17, 40}, {2560, 7}, {255, 2560}};
  const Bytes keys = randomBytes(8 * std::size(splits), 1101);
  const Bytes chains = randomBytes(8 * std::size(splits), 1102);
  for (std::size_t s = 0; s < std::size(splits); ++s) {
    const Split split = splits[s];
    const std::size_t count = split.first + split.second;
    DesSchedule schedule;
    desKeySchedule(0, keyAt(keys, s), schedule);
    const Bytes plain = randomBytes(8 * count, 1200 + s);

    Bytes expected = plain;
    std::array<std::uint8_t, 8> expectedChain = keyAt(chains, s);
    cbcEncryptByBlocks(schedule, expectedChain, expected.data(), count);

    Bytes actual = plain;
    std::array<std::uint8_t, 8> chain = keyAt(chains, s);
    DesChainKeys chained;
    desPrepareChain(schedule, chained);
    desRunCbcEncrypt(chained, chain, actual.data(), split.first);
    desRunCbcEncrypt(chained, chain, actual.data() + 8 * split.first, split.second);

    EXPECT_EQ(toHex(actual), toHex(expected)) << "counts " << split.first << "+" << split.second;
    EXPECT_EQ(toHex(chain.data(), 8), toHex(expectedChain.data(), 8))
        << "counts " << split.first << "+" << split.second;
  }
}

TEST(DesRunCbcEncrypt, DecipheringAndUnchainingGivesThePlaintextBack) {
  constexpr std::size_t kCount = 300;
  const Bytes keys = randomBytes(8 * 4, 1301);
  for (std::size_t i = 0; i < 4; ++i) {
    const Bytes plain = randomBytes(8 * kCount, 1310 + i);
    const std::array<std::uint8_t, 8> start = keyAt(keys, (i + 1) % 4);
    DesSchedule enc, dec;
    desKeySchedule(0, keyAt(keys, i), enc);
    desKeySchedule(1, keyAt(keys, i), dec);
    DesChainKeys chained;
    desPrepareChain(enc, chained);
    Bytes cipher = plain;
    std::array<std::uint8_t, 8> chain = start;
    desRunCbcEncrypt(chained, chain, cipher.data(), kCount);
    EXPECT_NE(toHex(cipher), toHex(plain));

    Bytes back = cipher;
    desBlocks(back.data(), kCount, dec);
    for (std::size_t b = 0; b < kCount; ++b)
      for (std::size_t j = 0; j < 8; ++j) back[8 * b + j] ^= b == 0 ? start[j] : cipher[8 * (b - 1) + j];
    EXPECT_EQ(toHex(back), toHex(plain)) << "key " << toHex(keys.data() + 8 * i, 8);
  }
}

}  // namespace
}  // namespace qeb::test

namespace qeb::test {
namespace {

// The chained single-block form against the step-by-step reference: every
// single input bit (each entry of the permutations' tables is reached by
// one), then random blocks, each under its own random 24-bit round-key
// words, so that every S-box entry is reached whatever the key schedule
// makes.
TEST(DesChainBlock, MatchesReferenceOnAnyRoundKeys) {
  constexpr std::size_t kRandom = 600;
  const Bytes words = randomBytes((64 + kRandom) * 16 * 2 * 3, 1401);
  Bytes blocks = randomBytes(8 * (64 + kRandom), 1402);
  for (std::size_t bit = 0; bit < 64; ++bit) {
    std::fill_n(blocks.begin() + static_cast<long>(8 * bit), 8, std::uint8_t{0});
    blocks[8 * bit + bit / 8] = static_cast<std::uint8_t>(0x80u >> (bit % 8));
  }
  for (std::size_t i = 0; i < 64 + kRandom; ++i) {
    DesSchedule schedule;
    for (std::size_t r = 0; r < 16; ++r)
      for (std::size_t w = 0; w < 2; ++w) {
        const std::uint8_t* p = words.data() + ((i * 16 + r) * 2 + w) * 3;
        schedule.roundKeys[r][w] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      }
    // The single bits under no key at all as well: nothing but the
    // permutations and the S-boxes' zero entries.
    if (i < 64 && i % 2 == 0) schedule = DesSchedule{};
    std::uint8_t* block = blocks.data() + 8 * i;
    Bytes expected(block, block + 8);
    referenceDesBlock(expected.data(), schedule);
    DesChainKeys keys;
    desPrepareChain(schedule, keys);
    store64_be(block, desChainBlock(keys, load64_be(block)));
    ASSERT_EQ(toHex(block, 8), toHex(expected)) << "block " << i;
  }
}

}  // namespace
}  // namespace qeb::test
