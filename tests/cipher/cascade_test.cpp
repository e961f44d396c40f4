// The cascade over buffers: every cipher mask in ECB and CBC against a
// block-by-block composition of the single-block operations, the chaining
// value carried between calls, chaining modes that leave data alone, and
// the cascade's keys leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <string>

#include "cipher/cascade.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

using Chain = std::array<std::uint8_t, 8>;
using Block = std::span<std::uint8_t, 8>;

// Schedules of all three ciphers for one key, in both orders.
struct Keys {
  // Declared before key, so the constructor sets the round count first, then the key, and only
  // then fills the schedules from both.
  int fealRounds;
  Bytes key;
  FealSchedule fealEnc{}, fealDec{};
  DesSchedule desEnc, desDec;
  IdeaSchedule ideaEnc{}, ideaDec{};

  // The same seed gives the same 16 key bytes. FEAL and DES are keyed with the first 8 of them,
  // IDEA with all 16, and each schedule is made once for direction 0 (encrypt) and once for
  // direction 1 (decrypt).
  Keys(int rounds, std::uint64_t seed) : fealRounds(rounds), key(randomBytes(16, seed)) {
    const std::span<const std::uint8_t, 8> low(key.data(), 8);
    fealKeySchedule(rounds, 0, low, fealEnc);
    fealKeySchedule(rounds, 1, low, fealDec);
    desKeySchedule(0, low, desEnc);
    desKeySchedule(1, low, desDec);
    ideaKeySchedule(kIdeaRounds, 0, std::span<const std::uint8_t, 16>(key.data(), 16), ideaEnc);
    ideaKeySchedule(kIdeaRounds, 1, std::span<const std::uint8_t, 16>(key.data(), 16), ideaDec);
  }

  // Hands over the raw key, not the schedules above, so the cascade does its own key setup and the
  // tests compare that as well as the block work.
  CascadeKeys cascade(unsigned mask, CascadeDirection direction) const {
    return CascadeKeys(std::span<const std::uint8_t, 16>(key.data(), 16), fealRounds, mask, direction);
  }

  // The cascade as one block cipher, built from the single-block operations.
  void cipherBlock(unsigned mask, CascadeDirection direction, std::uint8_t* p) const {
    const Block block(p, 8);
    if (direction == CascadeDirection::encrypt) {
      if (mask & kCipherFeal) fealBlock(fealRounds, block, fealEnc);
      if (mask & kCipherDes) desBlock(block, desEnc);
      if (mask & kCipherIdea) ideaBlock(kIdeaRounds, block, ideaEnc);
    } else {
      // Decryption undoes the ciphers last to first: encryption ran FEAL, DES, IDEA, so IDEA has
      // to come off before DES and DES before FEAL. A cipher whose bit is not in the mask is left
      // out in both directions.
      if (mask & kCipherIdea) ideaBlock(kIdeaRounds, block, ideaDec);
      if (mask & kCipherDes) desBlock(block, desDec);
      if (mask & kCipherFeal) fealBlock(fealRounds, block, fealDec);
    }
  }

  // ECB or CBC one block at a time, as the chaining is defined.
  Bytes blockByBlock(unsigned mask, CascadeDirection direction, int chainMode, Bytes data, Chain& chain) const {
    // The data must be a whole number of 8-byte blocks, since each step works on a full block. It
    // was taken by value, so the caller's input stays as it was, while the chain is updated in
    // place.
    for (std::size_t i = 0; i < data.size(); i += 8) {
      std::uint8_t* block = data.data() + i;
      if (chainMode == kChainEcb) {
        cipherBlock(mask, direction, block);
      } else if (direction == CascadeDirection::encrypt) {
        for (std::size_t j = 0; j < 8; ++j) block[j] ^= chain[j];
        cipherBlock(mask, direction, block);
        std::copy_n(block, 8, chain.begin());
      } else {
        // Decryption overwrites the block, yet its ciphertext is the chaining value for the next
        // one, so it is kept aside first.
        Chain saved;
        std::copy_n(block, 8, saved.begin());
        cipherBlock(mask, direction, block);
        for (std::size_t j = 0; j < 8; ++j) block[j] ^= chain[j];
        chain = saved;
      }
    }
    return data;
  }
};

constexpr CascadeDirection kDirections[] = {CascadeDirection::encrypt, CascadeDirection::decrypt};
// Counts of blocks, not bytes: a few small ones, both sides of 64, one past 128, and 2560 blocks,
// which are 20,480 bytes.
constexpr std::size_t kSizes[] = {1, 2, 63, 64, 65, 129, 2560};

const char* name(CascadeDirection d) { return d == CascadeDirection::encrypt ? "encrypt" : "decrypt"; }

TEST(Cascade, EveryMaskMatchesBlockByBlockComposition) {
  for (unsigned mask = 1; mask <= 7; ++mask) {
    // Masks 5 and 7 run with 32 FEAL rounds and the others with 8, so both round counts are
    // covered. The seed differs for each mask, 701 to 707.
    const Keys keys((mask & 1) && mask > 4 ? 32 : 8, 700 + mask);
    for (int chainMode : {kChainEcb, kChainCbc}) {
      for (CascadeDirection direction : kDirections) {
        for (std::size_t blocks : kSizes) {
          SCOPED_TRACE("mask " + std::to_string(mask) + ", chain " + std::to_string(chainMode) + ", " +
                       name(direction) + ", blocks " + std::to_string(blocks));
          const Bytes input = randomBytes(8 * blocks, blocks * 8 + mask);
          const Bytes iv = randomBytes(8, mask);
          Chain expectedChain, chain;
          std::copy_n(iv.begin(), 8, expectedChain.begin());
          // Both sides start from the same value, and each then moves its own copy on.
          chain = expectedChain;
          const Bytes expected = keys.blockByBlock(mask, direction, chainMode, input, expectedChain);
          Bytes data = input;
          runCascade(keys.cascade(mask, direction), chainMode, chain, data.data(), blocks);
          ASSERT_EQ(toHex(data), toHex(expected));
          // In CBC this checks the last ciphertext block handed on; in ECB the expected chain is
          // still the starting value, so it checks that the cascade left the chain alone.
          ASSERT_EQ(chain, expectedChain);
        }
      }
    }
  }
}

TEST(Cascade, CbcChainCarriesAcrossCalls) {
  // Splitting a buffer into several calls gives the same bytes as one call.
  constexpr std::size_t kBlocks = 300;
  // Each row adds up to 300 blocks. The zero counts check that an empty call, whether first or
  // last, changes neither the data nor the chain.
  const std::size_t splits[][3] = {{0, 1, 299}, {1, 63, 236}, {64, 64, 172}, {100, 200, 0}, {299, 1, 0}};
  const Keys keys(8, 900);
  for (unsigned mask : {1u, 2u, 4u, 7u}) {
    for (CascadeDirection direction : kDirections) {
      const Bytes input = randomBytes(8 * kBlocks, 910 + mask);
      // One set of keys serves the whole run and all the split runs, so a call that altered it
      // would show as a difference.
      const CascadeKeys cascade = keys.cascade(mask, direction);
      Bytes whole = input;
      Chain wholeChain{};
      runCascade(cascade, kChainCbc, wholeChain, whole.data(), kBlocks);
      for (const auto& split : splits) {
        Bytes parts = input;
        Chain chain{};
        std::size_t at = 0;
        for (std::size_t count : split) {
          // The position counts blocks, hence the factor 8. For {1, 63, 236} the calls start at
          // bytes 0, 8 and 512, and the chain left by one call is the input of the next.
          runCascade(cascade, kChainCbc, chain, parts.data() + 8 * at, count);
          at += count;
        }
        EXPECT_EQ(parts, whole) << "mask " << mask << ", " << name(direction) << ", split at " << split[0];
        EXPECT_EQ(chain, wholeChain);
      }
    }
  }
}

TEST(Cascade, OtherChainModesLeaveDataUnchanged) {
  const Keys keys(8, 950);
  const Bytes input = randomBytes(8 * 65, 951);
  // Values that are neither of the two chaining modes, a negative one and one too large for a byte
  // among them. Mask 0, which the other tests leave out, is tried here too.
  for (int chainMode : {0, 3, -1, 256}) {
    for (unsigned mask = 0; mask <= 7; ++mask) {
      for (CascadeDirection direction : kDirections) {
        Bytes data = input;
        // Eight different non-zero bytes, so that clearing or reordering the chain would show as
        // well as enciphering it.
        Chain chain{9, 8, 7, 6, 5, 4, 3, 2};
        const Chain before = chain;
        runCascade(keys.cascade(mask, direction), chainMode, chain, data.data(), 65);
        EXPECT_EQ(data, input) << "chain " << chainMode << ", mask " << mask;
        EXPECT_EQ(chain, before) << "chain " << chainMode << ", mask " << mask;
      }
    }
  }
}

// Every schedule and prepared form is zero once the record is gone, for
// every mask. Built in zeroed storage of the test's own, so that the bytes
// can be read after the record's end.
TEST(CascadeKeys, NothingOfTheKeysOutlivesTheRecord) {
  const Bytes key = randomBytes(16, 990);
  for (unsigned mask = 1; mask <= 7; ++mask) {
    for (CascadeDirection direction : kDirections) {
      alignas(CascadeKeys) std::byte storage[sizeof(CascadeKeys)]{};
      auto* keys = new (storage) CascadeKeys(std::span<const std::uint8_t, 16>(key.data(), 16), 8, mask, direction);
      // Counting starts at fealSchedule and runs to the end of the record, so members that lie
      // before it may keep their values.
      constexpr std::size_t kSecrets = offsetof(CascadeKeys, fealSchedule);
      auto nonZero = [&] {
        return static_cast<std::size_t>(
            std::count_if(storage + kSecrets, storage + sizeof storage, [](std::byte b) { return b != std::byte{0}; }));
      };
      // Without this the check after the destructor could pass on a record that had never held any
      // keys.
      EXPECT_GT(nonZero(), 100u) << "the keys were not built, mask " << mask;
      // Called by hand because the record was placed in a local array: there is nothing to free,
      // and the array can still be read afterwards.
      keys->~CascadeKeys();
      EXPECT_EQ(nonZero(), 0u) << "mask " << mask << ", " << name(direction);
    }
  }
}

}  // namespace
}  // namespace qeb::test
