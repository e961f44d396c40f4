// Every dispatch path of the many-block cipher forms against the
// step-by-step reference forms: FEAL-N for every round count, DES, IDEA with
// sub-keys and words of 0 (standing for 65536), the published vectors,
// buffers of many lengths in and out of place, and the cascade in ECB and
// CBC with the chaining value carried from call to call. A path that the
// processor lacks is skipped.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cipher/bytes.hpp"
#include "cipher/cascade.hpp"
#include "cipher/cipher_path.hpp"
#include "cipher/path_blocks.hpp"
#include "cipher/reference_des.hpp"
#include "cipher/reference_feal.hpp"
#include "cipher/reference_idea.hpp"
#include "cipher/vector_file.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

using Chain = std::array<std::uint8_t, 8>;

// Lengths in blocks around the group sizes of every path (8, 16, 32) and
// a whole chunk of the cipher pass.
constexpr std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 2560, 2561};

class CipherPathTest : public ::testing::TestWithParam<CipherPath> {
 protected:
  void SetUp() override {
    if (!cipherPathAvailable(GetParam()))
      GTEST_SKIP() << "this processor (or this build) has no " << cipherPathName(GetParam())
                   << " path";
    ASSERT_EQ(selectCipherPath(GetParam()), GetParam());
  }
  void TearDown() override { selectCipherPath(bestCipherPath()); }
  CipherPath path() const { return GetParam(); }
};

// The cascade's keys for one direction from a key of 8 or 16 bytes (a
// shorter one completed with zeros).
CascadeKeys keysFor(const Bytes& key, int rounds, unsigned mask, int direction) {
  std::array<std::uint8_t, 16> full{};
  std::copy_n(key.begin(), std::min<std::size_t>(key.size(), full.size()), full.begin());
  return CascadeKeys(full, rounds, mask,
                     direction == 0 ? CascadeDirection::encrypt : CascadeDirection::decrypt);
}

Bytes referenceFeal(int rounds, const std::uint8_t* schedule, Bytes data) {
  for (std::size_t i = 0; i < data.size(); i += 8) referenceFealBlock(rounds, data.data() + i, schedule);
  return data;
}

Bytes referenceIdea(const std::uint16_t* schedule, Bytes data) {
  for (std::size_t i = 0; i < data.size(); i += 8)
    referenceIdeaBlock(kIdeaRounds, data.data() + i, schedule);
  return data;
}

// The wide form in place, and from one buffer into another (which must
// leave the source alone), both against `expected`.
template <class Run>
void expectBothPlacements(const Bytes& input, const Bytes& expected, Run run) {
  Bytes inPlace = input;
  run(inPlace.data(), inPlace.data());
  EXPECT_EQ(toHex(inPlace), toHex(expected)) << "in place";
  Bytes source = input;
  Bytes target(input.size() + 8, 0xA5);  // one block behind, which must stay untouched
  run(source.data(), target.data());
  EXPECT_EQ(source, input) << "source changed";
  EXPECT_EQ(toHex(target.data(), input.size()), toHex(expected)) << "into another buffer";
  EXPECT_EQ(toHex(target.data() + input.size(), 8), "A5A5A5A5A5A5A5A5") << "wrote past the end";
}

TEST_P(CipherPathTest, FealEveryRoundCountBothDirectionsEveryLength) {
  for (int rounds = kFealMinRounds; rounds <= kFealMaxRounds; rounds += 2) {
    const Bytes key = randomBytes(8, 1000 + static_cast<std::uint64_t>(rounds));
    for (int direction : {0, 1}) {
      std::uint8_t reference[2 * kFealMaxRounds + 16];
      referenceFealKeySchedule(rounds, direction, key.data(), reference);
      const CascadeKeys keys = keysFor(key, rounds, kCipherFeal, direction);
      for (std::size_t blocks : kLengths) {
        // Every length for FEAL-8 and FEAL-32, a few for the others.
        if (rounds != 8 && rounds != 32 && blocks != 33 && blocks != 65) continue;
        SCOPED_TRACE("rounds " + std::to_string(rounds) + ", direction " +
                     std::to_string(direction) + ", blocks " + std::to_string(blocks));
        const Bytes input = randomBytes(8 * blocks, 2000 + blocks + static_cast<std::uint64_t>(rounds));
        expectBothPlacements(input, referenceFeal(rounds, reference, input),
                             [&](const std::uint8_t* in, std::uint8_t* out) {
                               fealBlocksOn(path(), keys, in, out, blocks);
                             });
      }
    }
  }
}

TEST_P(CipherPathTest, FealDecryptionUndoesEncryptionForEveryRoundCount) {
  for (int rounds = kFealMinRounds; rounds <= kFealMaxRounds; rounds += 2) {
    SCOPED_TRACE("rounds " + std::to_string(rounds));
    const Bytes key = randomBytes(8, 3000 + static_cast<std::uint64_t>(rounds));
    const CascadeKeys enc = keysFor(key, rounds, kCipherFeal, 0);
    const CascadeKeys dec = keysFor(key, rounds, kCipherFeal, 1);
    const Bytes plain = randomBytes(8 * 97, 3100 + static_cast<std::uint64_t>(rounds));
    Bytes data = plain;
    fealBlocksOn(path(), enc, data.data(), data.data(), 97);
    EXPECT_NE(data, plain);
    fealBlocksOn(path(), dec, data.data(), data.data(), 97);
    EXPECT_EQ(toHex(data), toHex(plain));
  }
}

TEST_P(CipherPathTest, DesBothDirectionsEveryLength) {
  // Lengths around the bitsliced groups (64, 128, 256 blocks) as well.
  std::vector<std::size_t> lengths(std::begin(kLengths), std::end(kLengths));
  for (std::size_t n : {127u, 128u, 129u, 255u, 256u, 257u, 511u, 513u}) lengths.push_back(n);
  for (const Bytes& key : {randomBytes(8, 9001), Bytes(8, 0), Bytes(8, 0xFF)}) {
    for (int direction : {0, 1}) {
      DesSchedule reference;
      referenceDesKeySchedule(direction, key.data(), reference);
      const CascadeKeys keys = keysFor(key, 8, kCipherDes, direction);
      for (std::size_t blocks : lengths) {
        SCOPED_TRACE("key " + toHex(key) + ", direction " + std::to_string(direction) +
                     ", blocks " + std::to_string(blocks));
        const Bytes input = randomBytes(8 * blocks, 9100 + blocks);
        Bytes expected = input;
        for (std::size_t i = 0; i < expected.size(); i += 8)
          referenceDesBlock(expected.data() + i, reference);
        expectBothPlacements(input, expected, [&](const std::uint8_t* in, std::uint8_t* out) {
          desBlocksOn(path(), keys, in, out, blocks);
        });
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// Keys whose sub-keys include 0 (the factor 65536) and blocks whose words
// are 0, 1 and 65535, besides random ones.
struct IdeaCase {
  const char* name;
  Bytes key;
  Bytes blockPattern;  // one block, repeated over the buffer; empty: random blocks
};

std::vector<IdeaCase> ideaCases() {
  return {
      {"random key, random blocks", randomBytes(16, 4001), {}},
      {"zero key, random blocks", Bytes(16, 0), {}},
      {"zero key, zero blocks", Bytes(16, 0), Bytes(8, 0)},
      {"random key, words 0, 1, 65535", randomBytes(16, 4002), fromHex("0000 0001 FFFF 0000")},
      {"random key, words 0 and 1", randomBytes(16, 4003), fromHex("0000 0000 0001 0001")},
      {"key with zero words", fromHex("0000 1234 0000 0000 FFFF 0000 0001 0000"), {}},
      {"key with zero words, zero blocks", fromHex("0000 1234 0000 0000 FFFF 0000 0001 0000"),
       Bytes(8, 0)},
  };
}

Bytes ideaInput(const IdeaCase& c, std::size_t blocks, std::uint64_t seed) {
  if (c.blockPattern.empty()) return randomBytes(8 * blocks, seed);
  EXPECT_EQ(c.blockPattern.size(), 8u);
  Bytes data;
  for (std::size_t i = 0; i < blocks; ++i) {
    data.insert(data.end(), c.blockPattern.begin(), c.blockPattern.end());
    data[8 * i] = static_cast<std::uint8_t>(data[8 * i] ^ (i & 1));  // not all blocks alike
  }
  return data;
}

TEST_P(CipherPathTest, IdeaBothDirectionsEveryLengthWithZeroFactors) {
  for (const IdeaCase& c : ideaCases()) {
    for (int direction : {0, 1}) {
      std::uint16_t reference[52];
      referenceIdeaKeySchedule(kIdeaRounds, direction, c.key.data(), reference);
      const CascadeKeys keys = keysFor(c.key, 8, kCipherIdea, direction);
      for (std::size_t blocks : kLengths) {
        SCOPED_TRACE(std::string(c.name) + ", direction " + std::to_string(direction) +
                     ", blocks " + std::to_string(blocks));
        const Bytes input = ideaInput(c, blocks, 5000 + blocks);
        expectBothPlacements(input, referenceIdea(reference, input),
                             [&](const std::uint8_t* in, std::uint8_t* out) {
                               ideaBlocksOn(path(), keys, in, out, blocks);
                             });
      }
    }
  }
}

TEST_P(CipherPathTest, IdeaDecryptionUndoesEncryption) {
  for (const IdeaCase& c : ideaCases()) {
    SCOPED_TRACE(c.name);
    const CascadeKeys enc = keysFor(c.key, 8, kCipherIdea, 0);
    const CascadeKeys dec = keysFor(c.key, 8, kCipherIdea, 1);
    const Bytes plain = ideaInput(c, 161, 6000);
    Bytes data = plain;
    ideaBlocksOn(path(), enc, data.data(), data.data(), 161);
    EXPECT_NE(data, plain);
    ideaBlocksOn(path(), dec, data.data(), data.data(), 161);
    EXPECT_EQ(toHex(data), toHex(plain));
  }
}

// The published vectors, as many copies of the vector block as make whole
// groups and a tail, through the cascade with only that cipher selected.
TEST_P(CipherPathTest, PublishedVectorsInEveryBlockOfABuffer) {
  for (const char* file : {"feal.vec", "des.vec", "idea.vec"}) {
    for (const VectorGroup& group : readVectorFile(std::string(QEB_TEST_DATA_DIR) + "/" + file)) {
      if (!group.has("In") || !group.has("Out") || !group.has("Key")) continue;
      SCOPED_TRACE(std::string(file) + " group at line " + std::to_string(group.line));
      const Bytes key = fromHex(group.at("Key"));
      const Bytes in = fromHex(group.at("In"));
      const Bytes out = fromHex(group.at("Out"));
      ASSERT_EQ(in.size(), 8u);
      ASSERT_EQ(out.size(), 8u);
      const int rounds = group.has("Rounds") ? std::stoi(group.at("Rounds")) : 8;
      const unsigned mask = std::string(file) == "feal.vec"  ? kCipherFeal
                            : std::string(file) == "des.vec" ? kCipherDes
                                                             : kCipherIdea;
      if (mask == kCipherIdea) {
        ASSERT_EQ(key.size(), 16u);
      }
      const CascadeKeys enc = keysFor(key, rounds, mask, 0);
      const CascadeKeys dec = keysFor(key, rounds, mask, 1);
      constexpr std::size_t kCopies = 2 * 32 + 5;
      Bytes data, expected;
      for (std::size_t i = 0; i < kCopies; ++i) {
        data.insert(data.end(), in.begin(), in.end());
        expected.insert(expected.end(), out.begin(), out.end());
      }
      Chain chain{};
      runCascade(enc, kChainEcb, chain, data.data(), kCopies);
      EXPECT_EQ(toHex(data), toHex(expected));
      runCascade(dec, kChainEcb, chain, data.data(), kCopies);
      Bytes plain;
      for (std::size_t i = 0; i < kCopies; ++i) plain.insert(plain.end(), in.begin(), in.end());
      EXPECT_EQ(toHex(data), toHex(plain));
    }
  }
}

// All three ciphers keyed alike, the reference forms beside them.
struct AllKeys {
  int rounds;
  Bytes key;
  std::uint8_t refFeal[2][2 * kFealMaxRounds + 16];
  std::uint16_t refIdea[2][52];
  DesSchedule refDes[2];

  AllKeys(int r, std::uint64_t seed) : rounds(r), key(randomBytes(16, seed)) {
    for (int d : {0, 1}) {
      referenceFealKeySchedule(rounds, d, key.data(), refFeal[d]);
      referenceIdeaKeySchedule(kIdeaRounds, d, key.data(), refIdea[d]);
      referenceDesKeySchedule(d, key.data(), refDes[d]);
    }
  }

  CascadeKeys cascade(unsigned mask, CascadeDirection direction) const {
    return keysFor(key, rounds, mask, direction == CascadeDirection::encrypt ? 0 : 1);
  }

  void referenceBlock(unsigned mask, CascadeDirection direction, std::uint8_t* block) const {
    if (direction == CascadeDirection::encrypt) {
      if (mask & kCipherFeal) referenceFealBlock(rounds, block, refFeal[0]);
      if (mask & kCipherDes) referenceDesBlock(block, refDes[0]);
      if (mask & kCipherIdea) referenceIdeaBlock(kIdeaRounds, block, refIdea[0]);
    } else {
      if (mask & kCipherIdea) referenceIdeaBlock(kIdeaRounds, block, refIdea[1]);
      if (mask & kCipherDes) referenceDesBlock(block, refDes[1]);
      if (mask & kCipherFeal) referenceFealBlock(rounds, block, refFeal[1]);
    }
  }

  // ECB or CBC one block at a time, from the definition of the chaining.
  Bytes reference(unsigned mask, CascadeDirection direction, int chainMode, Bytes data,
                  Chain& chain) const {
    for (std::size_t i = 0; i < data.size(); i += 8) {
      std::uint8_t* block = data.data() + i;
      Chain saved;
      std::copy_n(block, 8, saved.begin());
      if (chainMode == kChainCbc && direction == CascadeDirection::encrypt)
        for (std::size_t j = 0; j < 8; ++j) block[j] ^= chain[j];
      referenceBlock(mask, direction, block);
      if (chainMode != kChainCbc) continue;
      if (direction == CascadeDirection::encrypt) {
        std::copy_n(block, 8, chain.begin());
      } else {
        for (std::size_t j = 0; j < 8; ++j) block[j] ^= chain[j];
        chain = saved;
      }
    }
    return data;
  }
};

const char* directionName(CascadeDirection d) {
  return d == CascadeDirection::encrypt ? "encrypt" : "decrypt";
}

// Calls of these lengths (in blocks) one after another over one buffer:
// the chaining value must carry from each call into the next.
const std::vector<std::vector<std::size_t>> kCallSplits = {
    {1},       {33},          {2560},           {1, 31, 32, 33},
    {513, 7},  {2560, 2560, 3}, {16, 17, 511, 512, 1},
};

TEST_P(CipherPathTest, CascadeEveryMaskAndChainingAgainstReference) {
  for (unsigned mask = 1; mask <= 7; ++mask) {
    const AllKeys keys(mask == 5 ? 32 : 8, 7000 + mask);
    for (int chainMode : {kChainEcb, kChainCbc}) {
      for (CascadeDirection direction : {CascadeDirection::encrypt, CascadeDirection::decrypt}) {
        for (const auto& split : kCallSplits) {
          std::size_t total = 0;
          for (std::size_t n : split) total += n;
          std::string trace = "mask " + std::to_string(mask) + ", chain " +
                              std::to_string(chainMode) + ", " + directionName(direction) +
                              ", calls of";
          for (std::size_t n : split) trace.append(" ").append(std::to_string(n));
          SCOPED_TRACE(trace);
          const Bytes input = randomBytes(8 * total, 7100 + total + mask);
          const Bytes iv = randomBytes(8, 7200 + mask);
          Chain expectedChain, chain;
          std::copy_n(iv.begin(), 8, expectedChain.begin());
          chain = expectedChain;
          const Bytes expected = keys.reference(mask, direction, chainMode, input, expectedChain);
          Bytes data = input;
          std::size_t at = 0;
          const CascadeKeys cascade = keys.cascade(mask, direction);
          for (std::size_t n : split) {
            runCascade(cascade, chainMode, chain, data.data() + 8 * at, n);
            at += n;
          }
          ASSERT_EQ(toHex(data), toHex(expected));
          ASSERT_EQ(chain, expectedChain);
        }
      }
    }
  }
}

std::string pathTestName(const ::testing::TestParamInfo<CipherPath>& info) {
  return cipherPathName(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, CipherPathTest, ::testing::ValuesIn(kCipherPaths), pathTestName);

// The single-block forms that CBC encryption chains, against the reference
// forms: FEAL-N for every round count, IDEA with the zero factors.
TEST(ChainBlockForms, FealEveryRoundCountMatchesReference) {
  for (int rounds = kFealMinRounds; rounds <= kFealMaxRounds; rounds += 2) {
    SCOPED_TRACE("rounds " + std::to_string(rounds));
    const Bytes key = randomBytes(8, 8000 + static_cast<std::uint64_t>(rounds));
    for (int direction : {0, 1}) {
      FealSchedule schedule{};
      fealKeySchedule(rounds, direction, std::span<const std::uint8_t, 8>(key.data(), 8), schedule);
      std::uint8_t reference[2 * kFealMaxRounds + 16];
      referenceFealKeySchedule(rounds, direction, key.data(), reference);
      FealChainKeys keys;
      ASSERT_TRUE(fealChainKeys(rounds, schedule, keys));
      Bytes data = randomBytes(8 * 40, 8100 + static_cast<std::uint64_t>(rounds));
      const Bytes expected = referenceFeal(rounds, reference, data);
      for (std::size_t i = 0; i < data.size(); i += 8)
        store64_be(data.data() + i, fealChainBlock(keys, load64_be(data.data() + i)));
      EXPECT_EQ(toHex(data), toHex(expected));
    }
  }
  FealChainKeys keys;
  const FealSchedule schedule{};
  EXPECT_FALSE(fealChainKeys(72, std::span<const std::uint8_t>(schedule.data(), 159), keys))
      << "a schedule one byte short";
}

TEST(ChainBlockForms, IdeaMatchesReferenceWithZeroFactors) {
  for (const IdeaCase& c : ideaCases()) {
    SCOPED_TRACE(c.name);
    for (int direction : {0, 1}) {
      IdeaSchedule schedule{};
      ideaKeySchedule(kIdeaRounds, direction, std::span<const std::uint8_t, 16>(c.key.data(), 16),
                      schedule);
      std::uint16_t reference[52];
      referenceIdeaKeySchedule(kIdeaRounds, direction, c.key.data(), reference);
      IdeaChainKeys keys;
      ASSERT_TRUE(ideaChainKeys(schedule, keys));
      Bytes data = ideaInput(c, 40, 8200);
      const Bytes expected = referenceIdea(reference, data);
      for (std::size_t i = 0; i < data.size(); i += 8)
        store64_be(data.data() + i, ideaChainBlock(keys, load64_be(data.data() + i)));
      EXPECT_EQ(toHex(data), toHex(expected));
    }
  }
}

TEST(CipherPathSelection, NamesAndFallBack) {
  for (CipherPath path : kCipherPaths) {
    SCOPED_TRACE(cipherPathName(path));
    EXPECT_EQ(parseCipherPath(cipherPathName(path)), path);
    const CipherPath expected = cipherPathAvailable(path) ? path : bestCipherPath();
    EXPECT_EQ(selectCipherPath(path), expected);
    EXPECT_EQ(activeCipherPath(), expected);
  }
  EXPECT_TRUE(cipherPathAvailable(CipherPath::portable));
  EXPECT_TRUE(cipherPathAvailable(bestCipherPath()));
#if defined(QEB_X86_64)
  EXPECT_TRUE(cipherPathAvailable(CipherPath::sse2)) << "every x86-64 processor has SSE2";
#endif
  for (const char* name : {"", "AVX2", "avx", "sse", "portable ", "avx512"})
    EXPECT_FALSE(parseCipherPath(name).has_value()) << '"' << name << '"';
  selectCipherPath(bestCipherPath());
}

}  // namespace
}  // namespace qeb::test
