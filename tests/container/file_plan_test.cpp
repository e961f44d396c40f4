// One file's plan: what the options and a file's header or status make of
// it, and that nothing of one file reaches the next.
#include <gtest/gtest.h>

#include "container/file_plan.hpp"
#include "container/key.hpp"

namespace qeb {
namespace {

// Each test gets its own fixture, with default options, one derived key and the status of a
// regular file of 1000 bytes, and then changes just the fields it is about.
class Plan : public ::testing::Test {
 protected:
  void SetUp() override {
    setDefaults(options_);
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with a
    // key that was not derived. The key check below is set by hand, so a test can find those two
    // bytes again in a built header.
    ASSERT_EQ(deriveKey("=00112233445566778899aabbccddeeff", key_.key), KeyResult::ok);
    key_.keyCheck = {0x12, 0x34};
    input_.size = 1000;
    input_.modified = 803191507;
    input_.regular = true;
  }
  // A header as a container would carry it.
  static ContainerHeader headerWith(std::uint8_t flags, std::uint8_t rounds, std::uint8_t chain, std::uint8_t mask,
                                    std::uint8_t nameLength = 4) {
    ContainerHeader header;
    // In order: flags, rounds, chain mode, cipher mask, key check (2 bytes), two bytes of 1, size,
    // time, check record (4 bytes), name length. Size and time lie low byte first: E8 03 00 00 is
    // 1000 and D3 BA DF 2F is 803191507, the values SetUp also gives input_.
    header.bytes = {flags, rounds, chain, mask, 0x12, 0x34, 1, 1, 0xE8, 0x03,      0,
                    0,     0xD3,   0xBA,  0xDF, 0x2F, 0,    0, 0, 0,    nameLength};
    return header;
  }
  Options options_;
  RunKey key_;
  FileStatus input_;
};

// Chain mode, mask, rounds and the time option all differ from the header's values, so each of
// those expectations tells which side won. Flags 0x07 contain bit 2, which restores the time, but
// not bit 8, which marks a hidden name.
TEST_F(Plan, DecryptionTakesTheContainersChoicesOverTheOptions) {
  options_.mode = Mode::decrypt;
  options_.chainMode = 1;
  options_.cipherMask = 7;
  options_.rounds = 8;
  options_.restoreTime = false;
  FilePlan plan;
  ASSERT_EQ(planDecryption(options_, key_.key, headerWith(0x07, 32, 2, 5), "DATA", plan), PlanResult::ok);
  EXPECT_EQ(plan.rounds, 32);
  EXPECT_EQ(plan.chainMode, 2);
  EXPECT_EQ(plan.cipherMask, 5);
  EXPECT_TRUE(plan.restoreTime);
  EXPECT_FALSE(plan.encryptName);
  EXPECT_EQ(plan.shownName, "DATA");
  EXPECT_EQ(plan.fileSize, 1000);
  EXPECT_EQ(plan.fileTime, 803191507);
  EXPECT_EQ(plan.mode, Mode::decrypt);
}

TEST_F(Plan, DecryptionRefusesRoundCountsFealLacksAndReadsMaskZeroAsFeal) {
  struct Case {
    std::uint8_t rounds, mask;
    PlanResult result;
    std::int16_t planMask;
  };
  // The round count matters only when the mask has FEAL's bit 1. Rounds 7 pass with mask 6 (4 + 2)
  // but not with mask 1, and rounds 0 with mask 0 are refused because that mask counts as 1.
  // planMask is compared only in the rows that end in ok.
  for (const Case& c : {Case{8, 0, PlanResult::ok, 1}, Case{0, 0, PlanResult::undefinedRounds, 0},
                        Case{7, 1, PlanResult::undefinedRounds, 0}, Case{74, 3, PlanResult::undefinedRounds, 0},
                        Case{0, 1, PlanResult::undefinedRounds, 0}, Case{7, 6, PlanResult::ok, 6},
                        Case{0, 4, PlanResult::ok, 4}, Case{64, 7, PlanResult::ok, 7}}) {
    SCOPED_TRACE(testing::Message() << "rounds " << int{c.rounds} << " mask " << int{c.mask});
    FilePlan plan;
    ASSERT_EQ(planDecryption(options_, key_.key, headerWith(0x05, c.rounds, 1, c.mask), "DATA", plan), c.result);
    if (c.result == PlanResult::ok) {
      EXPECT_EQ(plan.cipherMask, c.planMask);
    }
  }
}

TEST_F(Plan, AHiddenNameIsRestoredWithTheKey) {
  options_.mode = Mode::encrypt;
  options_.encryptName = true;
  FilePlan encrypting;
  BuildNotes notes;
  ASSERT_EQ(planEncryption(options_, key_, input_, "dir/report.txt", encrypting, notes), PlanResult::ok);
  EXPECT_EQ(encrypting.storedName, "REPORT.TXT");
  // The header's length byte also measures the hidden form, so hiding a name must not change its
  // size.
  ASSERT_EQ(encrypting.shownName.size(), encrypting.storedName.size());
  EXPECT_NE(encrypting.shownName, encrypting.storedName);
  EXPECT_EQ(encrypting.header.flags() & kFlagHiddenName, kFlagHiddenName);

  // Decrypting reads the name as it was stored and gives back the plain one.
  options_.mode = Mode::decrypt;
  // With the option off, only the flag in the header can tell planDecryption that the name is
  // hidden.
  options_.encryptName = false;
  FilePlan decrypting;
  ASSERT_EQ(planDecryption(options_, key_.key, encrypting.header, encrypting.shownName, decrypting), PlanResult::ok);
  EXPECT_TRUE(decrypting.encryptName);
  EXPECT_EQ(decrypting.shownName, "REPORT.TXT");
}

TEST_F(Plan, EncryptionRecordsTheOptionsAndTheRunsKeyCheck) {
  options_.mode = Mode::encrypt;
  options_.cipherMask = 3;
  options_.chainMode = 2;
  FilePlan plan;
  BuildNotes notes;
  ASSERT_EQ(planEncryption(options_, key_, input_, "report.txt", plan, notes), PlanResult::ok);
  EXPECT_EQ(plan.header.cipherMask(), 3);
  EXPECT_EQ(plan.header.chainMode(), 2);
  EXPECT_EQ(plan.header.bytes[header_field::keyCheck], 0x12);
  EXPECT_EQ(plan.header.bytes[header_field::keyCheck + 1], 0x34);
  EXPECT_EQ(plan.cipherMask, 3);
  EXPECT_EQ(plan.shownName, "REPORT.TXT");
}

TEST_F(Plan, SizesAndTimesAHeaderCannotHoldMatterOnlyWithAHeader) {
  options_.mode = Mode::encrypt;
  // One more than 0x7FFFFFFF, the largest size a signed 32-bit field holds; the time below lies
  // one second before the earliest the header can record.
  input_.size = 0x80000000LL;
  input_.modified = -1;
  for (const bool container : {true, false}) {
    SCOPED_TRACE(container);
    options_.container = container;
    FilePlan plan;
    BuildNotes notes;
    EXPECT_EQ(planEncryption(options_, key_, input_, "big", plan, notes),
              container ? PlanResult::tooLarge : PlanResult::ok);
    // The clamped time is noted even though the size makes the same plan fail. Without a header
    // neither limit applies, so the time is left alone.
    EXPECT_EQ(notes.timeClamped, container);
  }
}

TEST_F(Plan, HeaderlessDecryptionTakesTheInputsSizeAndTime) {
  options_.mode = Mode::decrypt;
  options_.container = false;
  options_.cipherMask = 6;
  FilePlan plan;
  // No header is read here: size and time come from the status, the mask from the options.
  statPlainFile(options_, input_, plan);
  EXPECT_EQ(plan.fileSize, 1000);
  EXPECT_EQ(plan.fileTime, 803191507);
  EXPECT_EQ(plan.cipherMask, 6);
  EXPECT_EQ(plan.header.nameLength(), 0u) << "no header";
}

TEST_F(Plan, NothingOfOneHeaderReachesTheNextFile) {
  options_.mode = Mode::list;
  FilePlan plan;
  // The hidden-name flag, rounds 16, chain mode 2, mask 0 and name length 12 all differ from what
  // the second file gets, so a field left over in the reused plan would show below.
  planListing(options_, headerWith(0x0F, 16, 2, 0, 12), "ABCDEFGHIJKL", plan);
  EXPECT_TRUE(plan.encryptName);
  EXPECT_EQ(plan.cipherMask, 0) << "a listing shows the mask as recorded";
  EXPECT_EQ(plan.header.nameLength(), 12u);
  // The next file: a headerless one, on the same plan record.
  options_.container = false;
  statPlainFile(options_, input_, plan);
  EXPECT_FALSE(plan.encryptName);
  EXPECT_EQ(plan.rounds, 8);
  EXPECT_EQ(plan.chainMode, 1);
  EXPECT_EQ(plan.cipherMask, 1);
  EXPECT_EQ(plan.header.nameLength(), 0u);
  EXPECT_TRUE(plan.storedName.empty());
}

TEST_F(Plan, CascadeKeysFollowThePlansDirectionCiphersAndRounds) {
  FilePlan plan;
  options_.mode = Mode::decrypt;
  ASSERT_EQ(planDecryption(options_, key_.key, headerWith(0x05, 16, 1, 5), "DATA", plan), PlanResult::ok);
  const CascadeKeys decrypting = cascadeKeysFor(plan, key_.key);
  EXPECT_EQ(decrypting.direction, CascadeDirection::decrypt);
  EXPECT_EQ(decrypting.mask, 5u);
  EXPECT_EQ(decrypting.fealRounds, 16);
  // Only the plan's mode changes, which shows that cascadeKeysFor takes the direction from the
  // plan and not from the options.
  plan.mode = Mode::encrypt;
  EXPECT_EQ(cascadeKeysFor(plan, key_.key).direction, CascadeDirection::encrypt);
}

}  // namespace
}  // namespace qeb
