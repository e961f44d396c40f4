// Every dispatch path of the many-block cipher forms against the
// step-by-step reference forms: FEAL-N for every round count, DES (also on
// round keys no key schedule makes), IDEA with sub-keys and words of 0
// (standing for 65536), buffers of many lengths in and out of place and
// misaligned, and the cascade in ECB and CBC with the chaining value
// carried from call to call; then decryption undoing encryption for every
// form, one table for all. A path that the processor lacks is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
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
      GTEST_SKIP() << "this processor (or this build) has no " << cipherPathName(GetParam()) << " path";
    ASSERT_EQ(selectCipherPath(GetParam()), GetParam());
  }
  void TearDown() override { selectCipherPath(bestCipherPath()); }
  CipherPath path() const { return GetParam(); }
};

// A key of 8 or 16 bytes as the cascade takes it, a shorter one completed
// with zeros.
std::array<std::uint8_t, 16> fullKey(const Bytes& key) {
  std::array<std::uint8_t, 16> full{};
  std::copy_n(key.begin(), std::min<std::size_t>(key.size(), full.size()), full.begin());
  return full;
}

CascadeDirection directionOf(int direction) {
  return direction == 0 ? CascadeDirection::encrypt : CascadeDirection::decrypt;
}

// The cascade's keys for one direction (0 encryption, 1 decryption).
CascadeKeys keysFor(const Bytes& key, int rounds, unsigned mask, int direction) {
  return CascadeKeys(fullKey(key), rounds, mask, directionOf(direction));
}

Bytes referenceFeal(int rounds, const std::uint8_t* schedule, Bytes data) {
  for (std::size_t i = 0; i < data.size(); i += 8) referenceFealBlock(rounds, data.data() + i, schedule);
  return data;
}

Bytes referenceIdea(const std::uint16_t* schedule, Bytes data) {
  for (std::size_t i = 0; i < data.size(); i += 8) referenceIdeaBlock(kIdeaRounds, data.data() + i, schedule);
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
        SCOPED_TRACE("rounds " + std::to_string(rounds) + ", direction " + std::to_string(direction) + ", blocks " +
                     std::to_string(blocks));
        const Bytes input = randomBytes(8 * blocks, 2000 + blocks + static_cast<std::uint64_t>(rounds));
        expectBothPlacements(
            input, referenceFeal(rounds, reference, input),
            [&](const std::uint8_t* in, std::uint8_t* out) { fealBlocksOn(path(), keys, in, out, blocks); });
      }
    }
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
        SCOPED_TRACE("key " + toHex(key) + ", direction " + std::to_string(direction) + ", blocks " +
                     std::to_string(blocks));
        const Bytes input = randomBytes(8 * blocks, 9100 + blocks);
        Bytes expected = input;
        for (std::size_t i = 0; i < expected.size(); i += 8) referenceDesBlock(expected.data() + i, reference);
        expectBothPlacements(input, expected, [&](const std::uint8_t* in, std::uint8_t* out) {
          desBlocksOn(path(), keys, in, out, blocks);
        });
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST_P(CipherPathTest, DesMatchesTheReferenceOnAnyRoundKeys) {
  // Random round-key words reach every sub-key bit position on its own,
  // independently of the key schedule: the sliced and table-driven forms
  // are prepared from them as from a schedule.
  constexpr std::size_t kSchedules = 6;
  const Bytes words = randomBytes(kSchedules * 16 * 2 * 3, 501);
  constexpr std::size_t kBlocks = 256 + 5;
  for (std::size_t k = 0; k < kSchedules; ++k) {
    CascadeKeys keys = keysFor(Bytes(8, 0), 8, kCipherDes, 0);
    for (std::size_t r = 0; r < 16; ++r)
      for (std::size_t w = 0; w < 2; ++w) {
        const std::uint8_t* p = words.data() + ((k * 16 + r) * 2 + w) * 3;
        keys.desSchedule.roundKeys[r][w] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      }
    desPrepareRounds(keys.desSchedule, keys.desRounds);
    prepareDesSlices(keys.desSchedule, keys.desSlices);
    const Bytes input = randomBytes(8 * kBlocks, 600 + k);
    Bytes expected = input;
    for (std::size_t i = 0; i < kBlocks; ++i) referenceDesBlock(expected.data() + 8 * i, keys.desSchedule);
    SCOPED_TRACE("round keys " + std::to_string(k));
    expectBothPlacements(input, expected, [&](const std::uint8_t* in, std::uint8_t* out) {
      desBlocksOn(path(), keys, in, out, kBlocks);
    });
  }
}

// A buffer with guard bytes on both sides, the blocks starting
// `misalignment` bytes past an aligned start, so that overruns and
// misaligned loads show.
struct Guarded {
  static constexpr std::size_t kGuard = 64;
  static constexpr std::uint8_t kFill = 0xA5;
  Bytes storage;
  std::size_t offset;
  std::size_t size;

  Guarded(const Bytes& content, std::size_t misalignment)
      : storage(2 * kGuard + misalignment + content.size(), kFill),
        offset(kGuard + misalignment),
        size(content.size()) {
    std::copy(content.begin(), content.end(), storage.begin() + static_cast<long>(offset));
  }
  std::uint8_t* data() { return storage.data() + offset; }
  Bytes content() const {
    return Bytes(storage.begin() + static_cast<long>(offset), storage.begin() + static_cast<long>(offset + size));
  }
  bool guardsIntact() const {
    for (std::size_t i = 0; i < offset; ++i)
      if (storage[i] != kFill) return false;
    for (std::size_t i = offset + size; i < storage.size(); ++i)
      if (storage[i] != kFill) return false;
    return true;
  }
};

TEST_P(CipherPathTest, UnalignedBuffersGiveTheSameBytes) {
  constexpr std::size_t kBlocks = 2 * 256 + 1;
  const Bytes key = randomBytes(16, 701);
  const Bytes input = randomBytes(8 * kBlocks, 702);
  using Form = void (*)(CipherPath, const CascadeKeys&, const std::uint8_t*, std::uint8_t*, std::size_t);
  const struct {
    const char* name;
    unsigned mask;
    Form form;
  } forms[] = {
      {"FEAL-N", kCipherFeal, fealBlocksOn}, {"DES", kCipherDes, desBlocksOn}, {"IDEA", kCipherIdea, ideaBlocksOn}};
  for (const auto& f : forms) {
    const CascadeKeys keys = keysFor(key, 8, f.mask, 0);
    Bytes expected = input;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      const std::span<std::uint8_t, 8> block(expected.data() + 8 * i, 8);
      if (f.mask == kCipherFeal) fealBlock(8, block, keys.fealSchedule);
      if (f.mask == kCipherDes) desBlock(block, keys.desSchedule);
      if (f.mask == kCipherIdea) ideaBlock(kIdeaRounds, block, keys.ideaSchedule);
    }
    for (std::size_t misalignment = 1; misalignment < 32; misalignment += 3) {
      Guarded buffer(input, misalignment);
      f.form(path(), keys, buffer.data(), buffer.data(), kBlocks);
      EXPECT_EQ(toHex(buffer.content()), toHex(expected)) << f.name << ", misalignment " << misalignment;
      EXPECT_TRUE(buffer.guardsIntact()) << f.name << ": bytes outside the blocks changed";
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
      {"key with zero words, zero blocks", fromHex("0000 1234 0000 0000 FFFF 0000 0001 0000"), Bytes(8, 0)},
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
        SCOPED_TRACE(std::string(c.name) + ", direction " + std::to_string(direction) + ", blocks " +
                     std::to_string(blocks));
        const Bytes input = ideaInput(c, blocks, 5000 + blocks);
        expectBothPlacements(input, referenceIdea(reference, input), [&](const std::uint8_t* in, std::uint8_t* out) {
          ideaBlocksOn(path(), keys, in, out, blocks);
        });
      }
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
  Bytes reference(unsigned mask, CascadeDirection direction, int chainMode, Bytes data, Chain& chain) const {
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

const char* directionName(CascadeDirection d) { return d == CascadeDirection::encrypt ? "encrypt" : "decrypt"; }

// Calls of these lengths (in blocks) one after another over one buffer:
// the chaining value must carry from each call into the next.
const std::vector<std::vector<std::size_t>> kCallSplits = {
    {1}, {33}, {2560}, {1, 31, 32, 33}, {513, 7}, {2560, 2560, 3}, {16, 17, 511, 512, 1},
};

TEST_P(CipherPathTest, CascadeEveryMaskAndChainingAgainstReference) {
  for (unsigned mask = 1; mask <= 7; ++mask) {
    const AllKeys keys(mask == 5 ? 32 : 8, 7000 + mask);
    for (int chainMode : {kChainEcb, kChainCbc}) {
      for (CascadeDirection direction : {CascadeDirection::encrypt, CascadeDirection::decrypt}) {
        for (const auto& split : kCallSplits) {
          std::size_t total = 0;
          for (std::size_t n : split) total += n;
          std::string trace = "mask " + std::to_string(mask) + ", chain " + std::to_string(chainMode) + ", " +
                              directionName(direction) + ", calls of";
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

// Decryption undoes encryption, for every form in one table: each case
// enciphers a buffer in place, which must change every block, and
// deciphers it, which must give the plaintext back.
struct RoundTrip {
  std::string name;
  Bytes plain;
  std::function<void(Bytes&)> encrypt, decrypt;
};

void expectRoundTrips(const std::vector<RoundTrip>& cases) {
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.plain;
    c.encrypt(data);
    std::size_t unchanged = 0;
    for (std::size_t b = 0; b < data.size(); b += 8)
      if (std::equal(data.begin() + static_cast<long>(b), data.begin() + static_cast<long>(b + 8),
                     c.plain.begin() + static_cast<long>(b)))
        ++unchanged;
    EXPECT_EQ(unchanged, 0u) << "blocks left as they were";
    c.decrypt(data);
    EXPECT_EQ(toHex(data), toHex(c.plain));
  }
}

// Any non-zero direction asks for decryption order.
constexpr int kDecryptionDirections[] = {1, 2, -1};

// The single-block operations under schedules of their own: FEAL-N for
// every round count, DES, IDEA for every round count 1 to 8.
std::vector<RoundTrip> singleBlockTrips() {
  std::vector<RoundTrip> cases;
  for (int n = kFealMinRounds; n <= kFealMaxRounds; n += 2) {
    for (std::size_t i = 0; i < 16; ++i) {
      const Bytes key = randomBytes(8, 100 + 16 * static_cast<std::uint64_t>(n) + i);
      FealSchedule enc{}, dec{};
      fealKeySchedule(n, 0, std::span<const std::uint8_t, 8>(key.data(), 8), enc);
      fealKeySchedule(n, 1, std::span<const std::uint8_t, 8>(key.data(), 8), dec);
      auto run = [n](const FealSchedule& s) {
        return [n, s](Bytes& d) { fealBlock(n, std::span<std::uint8_t, 8>(d.data(), 8), s); };
      };
      cases.push_back({"FEAL-" + std::to_string(n) + " block, key " + toHex(key),
                       randomBytes(8, 200 + 16 * static_cast<std::uint64_t>(n) + i), run(enc), run(dec)});
    }
  }
  for (std::size_t i = 0; i < 300; ++i) {
    const Bytes key = randomBytes(8, 71000 + i);
    DesSchedule enc, dec;
    desKeySchedule(0, std::span<const std::uint8_t, 8>(key.data(), 8), enc);
    desKeySchedule(kDecryptionDirections[i % 3], std::span<const std::uint8_t, 8>(key.data(), 8), dec);
    auto run = [](const DesSchedule& s) {
      return [s](Bytes& d) { desBlock(std::span<std::uint8_t, 8>(d.data(), 8), s); };
    };
    cases.push_back({"DES block, key " + toHex(key), randomBytes(8, 72000 + i), run(enc), run(dec)});
  }
  for (std::size_t i = 0; i < 300; ++i) {
    const Bytes key = randomBytes(16, 141000 + i);
    const int rounds = i < 200 ? kIdeaRounds : static_cast<int>(i % 8) + 1;
    IdeaSchedule enc{}, dec{};
    ideaKeySchedule(rounds, 0, std::span<const std::uint8_t, 16>(key.data(), 16), enc);
    ideaKeySchedule(rounds, kDecryptionDirections[i % 3], std::span<const std::uint8_t, 16>(key.data(), 16), dec);
    auto run = [rounds](const IdeaSchedule& s) {
      return [rounds, s](Bytes& d) { ideaBlock(rounds, std::span<std::uint8_t, 8>(d.data(), 8), s); };
    };
    cases.push_back({"IDEA-" + std::to_string(rounds) + " block, key " + toHex(key), randomBytes(8, 142000 + i),
                     run(enc), run(dec)});
  }
  return cases;
}

TEST(RoundTrip, SingleBlockForms) { expectRoundTrips(singleBlockTrips()); }

using Form = void (*)(CipherPath, const CascadeKeys&, const std::uint8_t*, std::uint8_t*, std::size_t);

// A many-block form on `path` under the keys of both directions.
RoundTrip formTrip(std::string name, CipherPath path, Form form, const Bytes& key, int rounds, unsigned mask,
                   Bytes plain) {
  auto enc = std::make_shared<const CascadeKeys>(fullKey(key), rounds, mask, CascadeDirection::encrypt);
  auto dec = std::make_shared<const CascadeKeys>(fullKey(key), rounds, mask, CascadeDirection::decrypt);
  auto run = [path, form](std::shared_ptr<const CascadeKeys> keys) {
    return [path, form, keys](Bytes& d) { form(path, *keys, d.data(), d.data(), d.size() / 8); };
  };
  return {std::move(name), std::move(plain), run(enc), run(dec)};
}

// The many-block forms of the path and the cascade over every mask, ECB
// and CBC.
std::vector<RoundTrip> pathTrips(CipherPath path) {
  std::vector<RoundTrip> cases;
  for (int n = kFealMinRounds; n <= kFealMaxRounds; n += 2)
    cases.push_back(formTrip("FEAL-" + std::to_string(n), path, fealBlocksOn,
                             randomBytes(8, 3000 + static_cast<std::uint64_t>(n)), n, kCipherFeal,
                             randomBytes(8 * 97, 3100 + static_cast<std::uint64_t>(n))));
  // Three whole groups of the widest path and a tail.
  for (std::size_t i = 0; i < 8; ++i)
    cases.push_back(formTrip("DES, key " + std::to_string(i), path, desBlocksOn, randomBytes(8, 801 + i), 8, kCipherDes,
                             randomBytes(8 * (3 * 256 + 7), 900 + i)));
  for (const IdeaCase& c : ideaCases())
    cases.push_back(
        formTrip(std::string("IDEA, ") + c.name, path, ideaBlocksOn, c.key, 8, kCipherIdea, ideaInput(c, 161, 6000)));
  for (unsigned mask = 1; mask <= 7; ++mask) {
    for (int chainMode : {kChainEcb, kChainCbc}) {
      const Bytes key = randomBytes(16, 800 + mask);
      auto enc = std::make_shared<const CascadeKeys>(fullKey(key), mask == 1 ? 64 : 8, mask, CascadeDirection::encrypt);
      auto dec = std::make_shared<const CascadeKeys>(fullKey(key), mask == 1 ? 64 : 8, mask, CascadeDirection::decrypt);
      auto run = [chainMode](std::shared_ptr<const CascadeKeys> keys) {
        return [chainMode, keys](Bytes& d) {
          Chain chain{};
          runCascade(*keys, chainMode, chain, d.data(), d.size() / 8);
        };
      };
      cases.push_back({"cascade, mask " + std::to_string(mask) + ", chain " + std::to_string(chainMode),
                       randomBytes(8 * 300, 810 + mask), run(enc), run(dec)});
    }
  }
  return cases;
}

TEST_P(CipherPathTest, DecryptionUndoesEncryption) { expectRoundTrips(pathTrips(path())); }

std::string pathTestName(const ::testing::TestParamInfo<CipherPath>& info) { return cipherPathName(info.param); }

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
      ideaKeySchedule(kIdeaRounds, direction, std::span<const std::uint8_t, 16>(c.key.data(), 16), schedule);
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

// Blocks whose first round meets a zero factor (65536) in each of its four
// multiplications in turn: x1, x4, x1 (.) k1 ^ (x3 + k3) and the sum that
// meets k6, each 0 on the data side while the key's factor is not; the
// chained form takes that case without a branch, so each place is checked
// against the reference.
TEST(ChainBlockForms, IdeaZeroFactorAtEveryMultiplicationOfARound) {
  const Bytes key = randomBytes(16, 8300);
  IdeaSchedule schedule{};
  ideaKeySchedule(kIdeaRounds, 0, std::span<const std::uint8_t, 16>(key.data(), 16), schedule);
  for (std::size_t m : {0u, 3u, 4u, 5u}) ASSERT_NE(schedule[m], 0) << "the key must have no zero factor in round 1";
  std::uint16_t reference[52];
  referenceIdeaKeySchedule(kIdeaRounds, 0, key.data(), reference);
  IdeaChainKeys keys;
  ASSERT_TRUE(ideaChainKeys(schedule, keys));
  auto sub = [](std::uint32_t a, std::uint32_t b) { return static_cast<std::uint16_t>(a - b); };
  const Bytes random = randomBytes(8 * 4 * 16, 8301);
  for (std::size_t i = 0; i < 4 * 16; ++i) {
    std::uint16_t x[4];
    for (std::size_t w = 0; w < 4; ++w) x[w] = load16_be(random.data() + 8 * i + 2 * w);
    const std::size_t place = i % 4;
    if (place == 0) x[0] = 0;
    if (place == 1) x[3] = 0;
    // x1 (.) k1 ^ (x3 + k3) = 0.
    if (place == 2) x[2] = sub(ideaMul(x[0], schedule[0]), schedule[2]);
    if (place == 3) {
      // t + ((x2 + k2) ^ (x4 (.) k4)) = 0, t = (x1 (.) k1 ^ (x3 + k3)) (.) k5.
      const std::uint16_t e = static_cast<std::uint16_t>(ideaMul(x[0], schedule[0]) ^
                                                         static_cast<std::uint16_t>(x[2] + schedule[2]));
      const std::uint16_t t = ideaMul(e, schedule[4]);
      x[1] = sub(static_cast<std::uint16_t>(sub(0, t) ^ ideaMul(x[3], schedule[3])), schedule[1]);
    }
    Bytes block(8);
    for (std::size_t w = 0; w < 4; ++w) store16_be(block.data() + 2 * w, x[w]);
    const Bytes expected = referenceIdea(reference, block);
    store64_be(block.data(), ideaChainBlock(keys, load64_be(block.data())));
    EXPECT_EQ(toHex(block), toHex(expected)) << "zero at multiplication " << place;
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
