// The check record's own rules: a record is never all zero, it lies in the
// header's four bytes at record offset 16, it depends on every key byte
// the cascade takes, and which decrypted sources something vouched for.
#include <gtest/gtest.h>

#include "cipher/cascade_keys.hpp"
#include "container/check_record.hpp"

namespace qeb {
namespace {

Key keyFrom(std::uint8_t first, std::uint8_t rest) {
  Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = i < 8 ? first : rest;
  return key;
}

TEST(CheckRecordRules, ARecordThatWouldBeZeroIsWrittenWithAFirstByteOfOne) {
  // No cipher selected leaves the block as it is: a CRC and size of 0 give
  // four zero bytes, which would read as no record.
  EXPECT_EQ(checkRecordOf(keyFrom(1, 2), 8, 0, 0, 0), (CheckRecord{1, 0, 0, 0}));
  EXPECT_EQ(checkRecordOf(keyFrom(1, 2), 8, 0, 0x04030201, 0), (CheckRecord{1, 2, 3, 4}));
  EXPECT_EQ(checkRecordOf(keyFrom(1, 2), 8, 0, 0, 9), (CheckRecord{1, 0, 0, 0}))
      << "the size is not in the first 4 bytes";
}

TEST(CheckRecordRules, DependsOnTheKeyBytesTheCascadeTakes) {
  const Key key = keyFrom(0x11, 0x22);
  const Key otherHigh = keyFrom(0x11, 0x23);
  const Key otherLow = keyFrom(0x10, 0x22);
  for (unsigned mask = 1; mask <= 7; ++mask) {
    SCOPED_TRACE("mask " + std::to_string(mask));
    const CheckRecord record = checkRecordOf(key, 8, mask, 0xDEADBEEF, 1234);
    EXPECT_NE(record, checkRecordOf(otherLow, 8, mask, 0xDEADBEEF, 1234));
    // Key bytes 8-15 count only where IDEA takes them.
    EXPECT_EQ(record == checkRecordOf(otherHigh, 8, mask, 0xDEADBEEF, 1234), (mask & kCipherIdea) == 0);
    EXPECT_NE(record, checkRecordOf(key, 8, mask, 0xDEADBEEE, 1234));
    EXPECT_NE(record, checkRecordOf(key, 8, mask, 0xDEADBEEF, 1235));
  }
  EXPECT_NE(checkRecordOf(key, 8, 1, 5, 5), checkRecordOf(key, 16, 1, 5, 5)) << "the FEAL-N round count";
}

TEST(CheckRecordRules, LiesInTheFourBytesAfterTheTime) {
  ContainerHeader header;
  EXPECT_FALSE(hasCheckRecord(header));
  putCheckRecord(header, {0, 0, 0, 7});
  EXPECT_TRUE(hasCheckRecord(header));
  EXPECT_EQ(header.bytes[19], 7);
  EXPECT_EQ(storedCheckRecord(header), (CheckRecord{0, 0, 0, 7}));
  for (std::size_t i = 0; i < header.bytes.size(); ++i) {
    EXPECT_EQ(header.bytes[i], i == 19 ? 7 : 0) << i;
  }
}

TEST(CheckRecordRules, OnlyWhatVouchedForTheWholeKeyLetsTheSourceGo) {
  struct Case {
    std::int16_t container;
    std::int16_t mask;
    RecordVerdict verdict;
    bool vouched;
  };
  const Case cases[] = {
      {1, 7, RecordVerdict::matched, true},   {1, 4, RecordVerdict::matched, true},
      {1, 1, RecordVerdict::mismatch, false}, {1, 7, RecordVerdict::mismatch, false},
      {1, 3, RecordVerdict::none, true},      {1, 1, RecordVerdict::none, true},
      {1, 4, RecordVerdict::none, false},     {1, 5, RecordVerdict::none, false},
      {0, 1, RecordVerdict::none, false},     {0, 7, RecordVerdict::none, false},
  };
  for (const Case& c : cases) {
    FilePlan plan;
    plan.container = c.container;
    plan.cipherMask = c.mask;
    EXPECT_EQ(wholeKeyVouched(plan, c.verdict), c.vouched)
        << "container " << c.container << ", mask " << c.mask << ", verdict " << static_cast<int>(c.verdict);
  }
}

}  // namespace
}  // namespace qeb
