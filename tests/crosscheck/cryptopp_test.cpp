// DES and IDEA against Crypto++ as an independent implementation, on
// random keys and blocks. DES is compared with the key as prepared here
// (bit 7 of each byte replaced by the odd parity of bits 0-6).
#include <cryptopp/des.h>
#include <cryptopp/idea.h>
#include <gtest/gtest.h>

#include <array>

#include "cipher/des.hpp"
#include "cipher/idea.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

constexpr std::size_t kKeys = 3000;

TEST(CryptoppCrossCheck, DesWithPreparedKey) {
  // Key i and block i both start at byte 8 * i of their own array; the two arrays use different
  // seeds so that the blocks are not copies of the keys.
  const Bytes keys = randomBytes(8 * kKeys, 101);
  const Bytes blocks = randomBytes(8 * kKeys, 102);
  for (std::size_t i = 0; i < kKeys; ++i) {
    const std::uint8_t* key = keys.data() + 8 * i;
    std::array<std::uint8_t, 8> prepared;
    std::copy(key, key + 8, prepared.begin());
    // DES itself drops the lowest bit of each key byte but uses bit 7, so Crypto++ needs the
    // prepared key to agree. desKeySchedule below gets the raw key, and therefore has to make the
    // same replacement itself for the results to match.
    desKeyParity(prepared);

    DesSchedule enc, dec;
    desKeySchedule(0, std::span<const std::uint8_t, 8>(key, 8), enc);
    desKeySchedule(1, std::span<const std::uint8_t, 8>(key, 8), dec);
    CryptoPP::DES::Encryption theirEnc(prepared.data(), 8);
    CryptoPP::DES::Decryption theirDec(prepared.data(), 8);

    std::array<std::uint8_t, 8> ours, theirs;
    std::copy(blocks.begin() + static_cast<long>(8 * i), blocks.begin() + static_cast<long>(8 * i + 8), ours.begin());
    // Crypto++ must read the block first, because desBlock then overwrites it in place.
    theirEnc.ProcessBlock(ours.data(), theirs.data());
    desBlock(ours, enc);
    ASSERT_EQ(toHex(ours.data(), 8), toHex(theirs.data(), 8)) << "key " << toHex(key, 8);

    // The input is now the ciphertext just compared, so both sides decipher the same block.
    theirDec.ProcessBlock(ours.data(), theirs.data());
    desBlock(ours, dec);
    ASSERT_EQ(toHex(ours.data(), 8), toHex(theirs.data(), 8)) << "key " << toHex(key, 8);
  }
}

TEST(CryptoppCrossCheck, Idea) {
  const Bytes keys = randomBytes(16 * kKeys, 201);
  const Bytes blocks = randomBytes(8 * kKeys, 202);
  for (std::size_t i = 0; i < kKeys; ++i) {
    const std::uint8_t* key = keys.data() + 16 * i;
    IdeaSchedule enc, dec;
    // The second argument selects the direction, 0 for enciphering and 1 for deciphering. IDEA
    // uses the 16 key bytes as they are, with no parity step.
    ideaKeySchedule(kIdeaRounds, 0, std::span<const std::uint8_t, 16>(key, 16), enc);
    ideaKeySchedule(kIdeaRounds, 1, std::span<const std::uint8_t, 16>(key, 16), dec);
    CryptoPP::IDEA::Encryption theirEnc(key, 16);
    CryptoPP::IDEA::Decryption theirDec(key, 16);

    std::array<std::uint8_t, 8> ours, theirs;
    std::copy(blocks.begin() + static_cast<long>(8 * i), blocks.begin() + static_cast<long>(8 * i + 8), ours.begin());
    theirEnc.ProcessBlock(ours.data(), theirs.data());
    ideaBlock(kIdeaRounds, ours, enc);
    ASSERT_EQ(toHex(ours.data(), 8), toHex(theirs.data(), 8)) << "key " << toHex(key, 16);

    theirDec.ProcessBlock(ours.data(), theirs.data());
    ideaBlock(kIdeaRounds, ours, dec);
    ASSERT_EQ(toHex(ours.data(), 8), toHex(theirs.data(), 8)) << "key " << toHex(key, 16);
  }
}

// Blocks with many zero words exercise the 65536 case of the multiplication.
TEST(CryptoppCrossCheck, IdeaSparseKeysAndBlocks) {
  // In IDEA's multiplication modulo 65537 a zero word stands for 65536. A random 16-bit word is
  // zero only once in 65536 times, so the test above seldom meets this case, and here about half
  // of the words are cleared on purpose.
  const Bytes masks = randomBytes(3 * kKeys, 301);
  const Bytes keys = randomBytes(16 * kKeys, 302);
  const Bytes blocks = randomBytes(8 * kKeys, 303);
  for (std::size_t i = 0; i < kKeys; ++i) {
    std::array<std::uint8_t, 16> key;
    std::array<std::uint8_t, 8> ours, theirs;
    for (std::size_t w = 0; w < 8; ++w) {
      // Each of the eight mask bits clears one 16-bit key word: a mask byte of 0x05 clears words 0
      // and 2, which are key bytes 0, 1, 4 and 5.
      const bool zero = (masks[3 * i] >> w) & 1;
      key[2 * w] = zero ? 0 : keys[16 * i + 2 * w];
      key[2 * w + 1] = zero ? 0 : keys[16 * i + 2 * w + 1];
    }
    for (std::size_t w = 0; w < 4; ++w) {
      // The low four bits of the second mask byte do the same for the four words of the block.
      const bool zero = (masks[3 * i + 1] >> w) & 1;
      ours[2 * w] = zero ? 0 : blocks[8 * i + 2 * w];
      ours[2 * w + 1] = zero ? 0 : blocks[8 * i + 2 * w + 1];
    }
    IdeaSchedule enc, dec;
    ideaKeySchedule(kIdeaRounds, 0, key, enc);
    ideaKeySchedule(kIdeaRounds, 1, key, dec);
    CryptoPP::IDEA::Encryption theirEnc(key.data(), 16);
    CryptoPP::IDEA::Decryption theirDec(key.data(), 16);
    theirEnc.ProcessBlock(ours.data(), theirs.data());
    ideaBlock(kIdeaRounds, ours, enc);
    ASSERT_EQ(toHex(ours.data(), 8), toHex(theirs.data(), 8)) << "key " << toHex(key.data(), 16);
    theirDec.ProcessBlock(ours.data(), theirs.data());
    ideaBlock(kIdeaRounds, ours, dec);
    ASSERT_EQ(toHex(ours.data(), 8), toHex(theirs.data(), 8)) << "key " << toHex(key.data(), 16);
  }
}

}  // namespace
}  // namespace qeb::test
