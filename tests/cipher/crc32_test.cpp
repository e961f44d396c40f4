// The CRC-32 of the check record on every path against the bit-by-bit
// definition, and the combination of pieces checked apart against the CRC
// of the whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "cipher/cipher_path.hpp"
#include "cipher/crc32.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

// The definition: the register starts all ones, takes each byte's bits
// lowest first and is inverted at the end.
std::uint32_t bitwiseCrc(std::span<const std::uint8_t> data) {
  std::uint32_t r = 0xFFFFFFFF;
  for (std::uint8_t byte : data) {
    r ^= byte;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) != 0 ? (r >> 1) ^ 0xEDB88320 : r >> 1;
  }
  return ~r;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Crc32Path : public ::testing::TestWithParam<CipherPath> {
 protected:
  void SetUp() override {
    if (!cipherPathAvailable(GetParam()))
      GTEST_SKIP() << "this processor (or this build) has no " << cipherPathName(GetParam()) << " path";
  }
  std::uint32_t crc(std::span<const std::uint8_t> data, std::uint32_t before = 0) const {
    return crc32On(GetParam(), data, before);
  }
};

TEST_P(Crc32Path, GivesThePublishedCheckValues) {
  EXPECT_EQ(crc(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc(bytesOf("")), 0u);
  EXPECT_EQ(crc(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST_P(Crc32Path, MatchesTheDefinitionForEveryLengthAndStart) {
  const Bytes data = randomBytes(4096 + 64, 71);
  // Every length up to a few folding steps of either width, then lengths
  // about the multiples of 16, 64 and 128 that the folding forms cut at,
  // from starts that are not aligned.
  for (std::size_t start : {0u, 1u, 3u, 8u, 15u}) {
    for (std::size_t n = 0; n <= 300; ++n) {
      const std::span<const std::uint8_t> part(data.data() + start, n);
      ASSERT_EQ(crc(part), bitwiseCrc(part)) << "start " << start << ", length " << n;
    }
    for (std::size_t n : {383u, 384u, 385u, 1023u, 1024u, 1025u, 4031u, 4032u, 4033u, 4095u, 4096u}) {
      const std::span<const std::uint8_t> part(data.data() + start, n);
      ASSERT_EQ(crc(part), bitwiseCrc(part)) << "start " << start << ", length " << n;
    }
  }
  // Bytes that are all zero or all ones reach the ends of every table.
  for (std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
    const Bytes same(1000, fill);
    EXPECT_EQ(crc(same), bitwiseCrc(same)) << int(fill);
  }
}

TEST_P(Crc32Path, GoesOnFromTheCrcOfTheBytesBefore) {
  const Bytes data = randomBytes(700, 72);
  const std::uint32_t whole = bitwiseCrc(data);
  for (std::size_t cut = 0; cut <= data.size(); cut += 7) {
    const std::span<const std::uint8_t> all(data);
    EXPECT_EQ(crc(all.subspan(cut), crc(all.first(cut))), whole) << "cut at " << cut;
  }
}

std::string pathName(const ::testing::TestParamInfo<CipherPath>& path) { return cipherPathName(path.param); }

INSTANTIATE_TEST_SUITE_P(EveryPath, Crc32Path, ::testing::ValuesIn(kCipherPaths), pathName);

TEST(Crc32Combine, TwoRunsGiveTheCrcOfBothInOrder) {
  const Bytes data = randomBytes(3000, 73);
  const std::span<const std::uint8_t> all(data);
  const std::uint32_t whole = bitwiseCrc(data);
  for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 100u, 1024u, 2999u, 3000u}) {
    const std::span<const std::uint8_t> first = all.first(cut), second = all.subspan(cut);
    EXPECT_EQ(crc32Combine(bitwiseCrc(first), bitwiseCrc(second), second.size()), whole) << "cut at " << cut;
  }
  // Order matters: the same two runs the other way round are other data.
  const std::span<const std::uint8_t> a = all.first(1000), b = all.subspan(1000, 1000);
  EXPECT_NE(crc32Combine(bitwiseCrc(b), bitwiseCrc(a), a.size()), crc32Combine(bitwiseCrc(a), bitwiseCrc(b), b.size()));
}

TEST(Crc32Combine, PiecesOfAPassCombineToTheCrcOfTheFile) {
  // As the pass makes them: pieces of 81,920 bytes, the last one short and
  // an empty one after it, each checked on its own, combined in order.
  constexpr std::size_t kPiece = 81920;
  const Bytes data = randomBytes(5 * kPiece + 12345, 74);
  const std::span<const std::uint8_t> all(data);
  std::uint32_t combined = 0;
  for (std::size_t at = 0; at <= data.size(); at += kPiece) {
    const std::span<const std::uint8_t> piece = all.subspan(at, std::min(kPiece, data.size() - at));
    combined = crc32Combine(combined, crc32(piece), piece.size());
  }
  EXPECT_EQ(combined, bitwiseCrc(data));
}

TEST(Crc32Combine, LongSecondRunsShiftTheFirstCrcAsZeroBytesWould) {
  // A second run of zero bytes: crc(A + zeros) from crc(A) and crc(zeros),
  // for lengths whose bits reach far up the table of powers.
  const Bytes first = randomBytes(33, 75);
  for (std::size_t n : {1u, 2u, 3u, 255u, 256u, 65536u, 1048575u, 3u << 20}) {
    Bytes zeros(n, 0);
    Bytes joined = first;
    joined.insert(joined.end(), zeros.begin(), zeros.end());
    EXPECT_EQ(crc32Combine(crc32(first), crc32(zeros), n), crc32(joined)) << n;
  }
}

}  // namespace
}  // namespace qeb::test
