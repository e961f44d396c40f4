// The rules of a body's end, case by case: the blocks of a final chunk in
// each form, the count byte, and how many bytes of a deciphered chunk are
// data. Chunks of 32 bytes keep the cases readable; the rules hold for
// any chunk size that is a multiple of the block.
#include <gtest/gtest.h>

#include "fileops/body_rules.hpp"

namespace qeb {
namespace {

struct BlocksCase {
  BodyForm form;
  std::size_t n;
  std::size_t blocks;
};

// Blocks have 8 bytes. With a header, and when deciphering, n is rounded up: 9 bytes take 2 blocks
// and 0 bytes take none. Headerless encryption uses n / 8 + 1 blocks, because the count byte needs
// a place even after a full block: 15 bytes and the count fill 2 blocks, 16 bytes need a third.
TEST(FinalChunkBlocks, CompletesToWholeBlocksAndGivesTheCountByteItsPlace) {
  for (const BlocksCase& c : {
           BlocksCase{BodyForm::withHeader, 0, 0},
           BlocksCase{BodyForm::withHeader, 1, 1},
           BlocksCase{BodyForm::withHeader, 8, 1},
           BlocksCase{BodyForm::withHeader, 9, 2},
           BlocksCase{BodyForm::withHeader, 20479, 2560},
           BlocksCase{BodyForm::headerlessEncrypt, 0, 1},
           BlocksCase{BodyForm::headerlessEncrypt, 7, 1},
           BlocksCase{BodyForm::headerlessEncrypt, 8, 2},
           BlocksCase{BodyForm::headerlessEncrypt, 15, 2},
           BlocksCase{BodyForm::headerlessEncrypt, 16, 3},
           BlocksCase{BodyForm::headerlessDecrypt, 0, 0},
           BlocksCase{BodyForm::headerlessDecrypt, 8, 1},
           BlocksCase{BodyForm::headerlessDecrypt, 9, 2},
       }) {
    SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(c.form) << " n " << c.n);
    EXPECT_EQ(finalChunkBlocks(c.form, c.n), c.blocks);
  }
}

// The remainder of the length by 8: 13 gives 5, and 20479 is 2559 * 8 + 7. The result stays within
// 0 to 7, which is why a larger count found when deciphering is taken as the sign of a wrong key.
TEST(HeaderlessCountByte, IsTheDataBytesOfTheFinalBlock) {
  EXPECT_EQ(headerlessCountByte(0), 0);
  EXPECT_EQ(headerlessCountByte(7), 7);
  EXPECT_EQ(headerlessCountByte(8), 0);
  EXPECT_EQ(headerlessCountByte(13), 5);
  EXPECT_EQ(headerlessCountByte(20479), 7);
}

// Four blocks, so a chunk of n 32 is a whole one and a smaller n means that the input ended in it.
constexpr std::size_t kChunk = 32;

struct BytesCase {
  const char* what;
  bool withHeader;
  // With a header this is the recorded length of the data. Without one it is the length of the
  // body, final block included: 40, with 32 before and 8 read, is the end.
  std::int64_t dataSize;
  std::int64_t before;
  std::size_t n;
  // Counts a started block as well: 20 bytes read make 3 blocks.
  std::size_t blocks;
  // Matters only in the last chunk of a headerless body; the 9 in a chunk before the end or in an
  // empty one has no effect.
  std::uint8_t lastByte;
  std::size_t count;
  ChunkEnd end;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.what; }

class DecryptedChunkBytes : public ::testing::TestWithParam<BytesCase> {};

// With a header the count is what is left of the recorded size: 100 - 96 leaves 4 of the 8 bytes,
// and a negative size leaves 0. If the body stops too early, only whole blocks are written, so 20
// bytes give 16.
TEST_P(DecryptedChunkBytes, WritesOnlyTheData) {
  const BytesCase& c = GetParam();
  const ChunkBytes got = decryptedChunkBytes(c.withHeader, c.dataSize, c.before, c.n, kChunk, c.blocks, c.lastByte);
  EXPECT_EQ(got.count, c.count);
  EXPECT_EQ(got.end, c.end);
}

// In a headerless final chunk the data is n - 8 + count byte, but not below 0: 16 - 8 + 7 gives
// 15. With a damaged length of 5, count 4 gives 1 and count 2 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecryptedChunkBytes,
    ::testing::Values(
        // With a header: the recorded size says where the data ends.
        BytesCase{"whole chunk before the end", true, 100, 0, 32, 4, 0, 32, ChunkEnd::more},
        BytesCase{"whole chunk of a larger body", true, 1000, 64, 32, 4, 0, 32, ChunkEnd::more},
        BytesCase{"recorded end inside the final block", true, 100, 96, 8, 1, 0, 4, ChunkEnd::last},
        BytesCase{"recorded end at a chunk's end", true, 96, 64, 32, 4, 0, 32, ChunkEnd::last},
        BytesCase{"recorded end in a whole chunk, more body after it", true, 40, 32, 32, 4, 0, 8, ChunkEnd::last},
        BytesCase{"recorded size 0", true, 0, 0, 8, 1, 0, 0, ChunkEnd::last},
        BytesCase{"damaged negative size", true, -5, 0, 8, 1, 0, 0, ChunkEnd::last},
        BytesCase{"body cut inside its final block", true, 100, 96, 3, 1, 0, 0, ChunkEnd::cut},
        BytesCase{"body cut: its whole blocks only", true, 100, 64, 20, 3, 0, 16, ChunkEnd::cut},
        BytesCase{"body without the rest of its final block", true, 100, 96, 4, 1, 0, 0, ChunkEnd::cut},
        // Headerless: the count byte says how much of the final block is data.
        BytesCase{"count byte 3", false, 40, 32, 8, 1, 3, 3, ChunkEnd::last},
        BytesCase{"count byte 0", false, 40, 32, 8, 1, 0, 0, ChunkEnd::last},
        BytesCase{"count byte 7 in a two-block chunk", false, 16, 0, 16, 2, 7, 15, ChunkEnd::last},
        BytesCase{"count byte in a whole final chunk", false, 64, 32, 32, 4, 7, 31, ChunkEnd::last},
        BytesCase{"count byte 8: wrong key", false, 40, 32, 8, 1, 8, 0, ChunkEnd::wrongCount},
        BytesCase{"count byte 255: wrong key", false, 40, 32, 8, 1, 255, 0, ChunkEnd::wrongCount},
        BytesCase{"empty final chunk", false, 32, 32, 0, 0, 9, 0, ChunkEnd::last},
        BytesCase{"damaged length, count reaching into it", false, 37, 32, 5, 1, 4, 1, ChunkEnd::last},
        BytesCase{"damaged length, count before it", false, 37, 32, 5, 1, 2, 0, ChunkEnd::last},
        BytesCase{"whole chunk before the end", false, 100, 0, 32, 4, 9, 32, ChunkEnd::more},
        BytesCase{"input ends short of its size", false, 100, 32, 8, 1, 9, 8, ChunkEnd::inputEnd}));

// The first number is what came before the empty end, the second the recorded size. Equal or
// smaller sizes, 0 included, mean that the data is complete.
TEST(EmptyEndCutsBody, WhenTheRecordedSizeLiesBeyond) {
  EXPECT_FALSE(emptyEndCutsBody(64, 64));
  EXPECT_TRUE(emptyEndCutsBody(64, 65));
  EXPECT_FALSE(emptyEndCutsBody(64, 0));
  EXPECT_FALSE(emptyEndCutsBody(0, 0));
}

}  // namespace
}  // namespace qeb
