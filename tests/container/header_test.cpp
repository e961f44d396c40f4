/*
 * Checks a container's header from its making to its use: built from a file's status and the
 * options, written behind the "QEB01" signature, read back, and applied to a plan. The record is
 * 21 bytes long and the name follows it at once, so the record's last byte, the name length,
 * decides where the body starts. The fixture creates real files and takes their status through an
 * open handle, as buildHeader expects a status and not just a path. The stored name has its own
 * table of cases, because it is cut by bytes but must not split a character.
 */
#include <gtest/gtest.h>

#include "container/file_plan.hpp"
#include "container/header.hpp"
#include "platform/file.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

using test::Bytes;

class Header : public ::testing::Test {
 protected:
  void SetUp() override { setDefaults(options_); }
  std::string write(const std::string& name, const Bytes& data) {
    std::string path = dir_ / name;
    test::writeFile(path, data);
    return path;
  }
  // The header of the file at `path` as the options shape it, from its
  // status as the input's handle gives it.
  BuildResult build(const std::string& path, ContainerHeader& header, std::string& stored, BuildNotes& notes) {
    FileStatus status;
    // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void. After a
    // failure the build still runs, on whatever status was left.
    EXPECT_TRUE(File(path, OpenMode::read).status(status)) << path;
    return buildHeader(status, path, options_, keyCheck_, header, stored, notes);
  }
  // For tests that don't look at the notes; they are dropped here.
  BuildResult build(const std::string& path, ContainerHeader& header, std::string& stored) {
    BuildNotes notes;
    return build(path, header, stored, notes);
  }
  test::TempDir dir_;
  Options options_;
  KeyCheck keyCheck_{};
};

TEST_F(Header, BuildsTheDefaultRecordFieldByField) {
  std::string path = write("report.txt", Bytes(1234, 'x'));
  // The time must be set before build(), which reads it back from the file's status.
  ASSERT_TRUE(File(path, OpenMode::update).setModificationTime(803191507));
  keyCheck_ = {0xAB, 0xCD};
  ContainerHeader header;
  std::string stored;
  ASSERT_EQ(build(path, header, stored), BuildResult::ok);
  EXPECT_EQ(stored, "REPORT.TXT");
  // Flags 07 are 1 + 2 + 4, and the next three bytes are the default rounds 8, chain mode 1 and
  // mask 1. The size 1234 is 0x04D2, stored as D2 04 00 00. The four zero bytes are the check
  // record, which building leaves empty, and 0A counts the ten letters of REPORT.TXT.
  const Bytes expected = test::fromHex("07 08 01 01 AB CD 01 01  D2 04 00 00  D3 BA DF 2F  00 00 00 00  0A");
  EXPECT_EQ(Bytes(header.bytes.begin(), header.bytes.end()), expected);
  EXPECT_EQ(header.fileSize(), 1234);
  EXPECT_EQ(header.fileTime(), 803191507);
}

TEST_F(Header, RecordsTheChoicesThatShapeIt) {
  std::string path = write("x", Bytes(3));
  options_.cipherMask = 6;  // no FEAL-N: its round count is recorded as 0
  options_.rounds = 64;
  options_.chainMode = 2;
  options_.encryptName = true;
  options_.restoreTime = false;
  ContainerHeader header;
  std::string stored;
  ASSERT_EQ(build(path, header, stored), BuildResult::ok);
  // Bit 2 is missing because the time is not to be restored; bit 8 is there for the hidden name.
  EXPECT_EQ(header.flags(), 1 | 4 | 8);
  EXPECT_EQ(header.rounds(), 0);
  EXPECT_EQ(header.chainMode(), 2);
  EXPECT_EQ(header.cipherMask(), 6);
  // Mask 7 adds bit 1, FEAL-N, to mask 6, so the 64 rounds that were set all along now reach the
  // record.
  options_.cipherMask = 7;
  ASSERT_EQ(build(path, header, stored), BuildResult::ok);
  EXPECT_EQ(header.rounds(), 64);
}

TEST_F(Header, TimesOutsideTheFieldAreRecordedAtItsEnds) {
  struct TimeCase {
    std::int64_t modified;
    std::uint32_t recorded;
    bool clamped;
  };
  // The field is an unsigned 32-bit number. Both of its ends, 0 and 0xFFFFFFFF, are recorded
  // without a note; one step beyond either is moved back to that end and noted. 0x80000000 is the
  // first value that would turn negative if the field were read as signed.
  for (const TimeCase& c : {TimeCase{-1, 0, true}, TimeCase{0, 0, false}, TimeCase{0x80000000LL, 0x80000000u, false},
                            TimeCase{0xFFFFFFFFLL, 0xFFFFFFFFu, false}, TimeCase{0x100000000LL, 0xFFFFFFFFu, true}}) {
    SCOPED_TRACE(c.modified);
    std::string path = write("t", Bytes(3));
    ASSERT_TRUE(File(path, OpenMode::update).setModificationTime(c.modified));
    ContainerHeader header;
    std::string stored;
    BuildNotes notes;
    ASSERT_EQ(build(path, header, stored, notes), BuildResult::ok);
    EXPECT_EQ(header.fileTime(), c.recorded);
    EXPECT_EQ(notes.timeClamped, c.clamped);
    FilePlan applied;
    applyHeader(applied, header);
    EXPECT_EQ(applied.fileTime, static_cast<std::int64_t>(c.recorded)) << "read unsigned";
  }
}

struct NameCase {
  const char* path;
  const char* stored;
};

// gtest finds this by argument-dependent lookup, so it must stay in NameCase's namespace. Without
// it a failing case would be shown as the raw bytes of two pointers.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.path; }

class StoredName : public ::testing::TestWithParam<NameCase> {};

// The directory is dropped and the name is split at its last dot into at most 8 and 3 bytes. For
// archive.tar.gz the first part is "archive.tar", cut to "archive.", and ".gz" follows, hence two
// dots. A leading dot starts no extension, so .profile keeps all 8 bytes.
TEST_P(StoredName, IsTheUpperCaseEightDotThreeName) { EXPECT_EQ(storedNameOf(GetParam().path), GetParam().stored); }

// Only ASCII letters change case. Each of the three characters in 報告書 takes 3 bytes, so two of
// them (6 bytes) fit into 8; in "a.éé" one é (2 bytes) fits into 3. A 4-byte character fits no
// extension, and then the dot goes too. The split literals keep a hex escape from swallowing a
// following letter such as "a" or "b".
INSTANTIATE_TEST_SUITE_P(Names, StoredName,
                         ::testing::Values(NameCase{"report.txt", "REPORT.TXT"},
                                           NameCase{"/some/dir/report.txt", "REPORT.TXT"}, NameCase{"DATA", "DATA"},
                                           NameCase{"elevenchars", "ELEVENCH"},
                                           NameCase{"archive.tar.gz", "ARCHIVE..GZ"},
                                           NameCase{"notes.markdown", "NOTES.MAR"}, NameCase{".profile", ".PROFILE"},
                                           // A double-byte lead byte keeps the byte after it as it is.
                                           NameCase{"\x82"
                                                    "a"
                                                    "b.txt",
                                                    "\x82"
                                                    "aB.TXT"},
                                           NameCase{"\xE0"
                                                    "z.c",
                                                    "\xE0"
                                                    "z.C"},
                                           // A UTF-8 name is cut between characters; its bytes
                                           // are no double-byte pairs.
                                           NameCase{"報告書.docx", "報告.DOC"},
                                           NameCase{"Annecy_été.txt", "ANNECY_.TXT"}, NameCase{"café.txt", "CAFé.TXT"},
                                           NameCase{"a.éé", "A.é"}, NameCase{"a.\xF0\x9F\x94\x91", "A"},
                                           NameCase{"\xC4\x81"
                                                    "bc.txt",
                                                    "\xC4\x81"
                                                    "BC.TXT"}));

TEST_F(Header, WritesAndReadsBackWholeNamesOfAnyBytes) {
  ContainerHeader header;
  header.bytes[header_field::flags] = 13;
  header.bytes[header_field::nameLength] = 4;
  // The length is given because the name starts with a zero byte, where a plain C string would
  // end. It must agree with the name length set in the header above.
  const std::string hidden("\0\nA\xFF", 4);
  std::string path = dir_ / "c.QEB";
  {
    // The inner block ends this File's life before the path is read again below.
    File out(path, OpenMode::create);
    ASSERT_EQ(writeHeader(out, hidden, header), 0);
  }
  Bytes file = test::readFile(path);
  ASSERT_EQ(file.size(), kNameOffset + 4);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "QEB01");
  ContainerHeader back;
  std::string name;
  ASSERT_EQ(readHeader(path, back, name), ReadHeaderResult::ok);
  EXPECT_EQ(back.bytes, header.bytes);
  EXPECT_EQ(name, hidden);
}

TEST_F(Header, TruncatedOrForeignFilesAreNoContainers) {
  Bytes good = test::fromHex("5145423031 05080101ABCD0101 05000000 00000000 00000000 03");
  good.insert(good.end(), {'A', 'B', 'C'});
  ContainerHeader header;
  std::string name;
  // The whole file has 29 bytes: 5 of signature, 21 of record, 3 of name. Sizes 26 to 28 hold a
  // complete record but a name cut short, and are refused as well.
  for (std::size_t size = 0; size < good.size(); ++size) {
    std::string path = write(std::string("t").append(std::to_string(size)),
                             Bytes(good.begin(), good.begin() + static_cast<long>(size)));
    EXPECT_EQ(readHeader(path, header, name), ReadHeaderResult::notContainer) << size;
  }
  // The record gives a size of 5 but no body follows; readHeader accepts that, as it does not
  // compare the two.
  EXPECT_EQ(readHeader(write("whole", good), header, name), ReadHeaderResult::ok);
  EXPECT_EQ(name, "ABC");
  Bytes foreign = good;
  foreign[4] = '2';
  EXPECT_EQ(readHeader(write("foreign", foreign), header, name), ReadHeaderResult::notContainer);
  EXPECT_EQ(readHeader(dir_ / "missing", header, name), ReadHeaderResult::cannotOpen);
}

TEST_F(Header, LongNameFieldKeepsTwelveBytesAndMovesTheData) {
  // The last byte, 0x14, announces a name of 20 bytes, more than the 12 that an 8.3 name can take.
  Bytes file = test::fromHex("5145423031 05080101ABCD0101 05000000 00000000 00000000 14");
  for (int i = 0; i < 20; ++i) file.push_back(static_cast<std::uint8_t>('a' + i));
  file.push_back(0xB0);  // the first byte of the body
  ContainerHeader header;
  std::string name;
  File in(write("long", file), OpenMode::read);
  ASSERT_EQ(readHeader(in, header, name), ReadHeaderResult::ok);
  EXPECT_EQ(name, "abcdefghijkl");
  // Reading on from the same handle shows where readHeader left it: at 26 + 20 = 46, past the 8
  // name bytes it did not keep.
  std::uint8_t first = 0;
  ASSERT_EQ(in.read(std::span<std::uint8_t>(&first, 1)).count, 1u);
  EXPECT_EQ(first, 0xB0) << "the body starts after all 20 bytes of the name field";
}

TEST_F(Header, ApplyingItHandsTheContainersChoicesToThePlan) {
  ContainerHeader header;
  // Flags 0x0A are 2 + 8, restore the time and hidden name. Four FF bytes as the size give -1,
  // because the size is read as signed, unlike the time.
  header.bytes = {0x0A, 32, 2, 5, 0x12, 0x34, 9, 8, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 7};
  FilePlan plan;
  applyHeader(plan, header);
  EXPECT_TRUE(plan.restoreTime);
  EXPECT_TRUE(plan.encryptName);
  EXPECT_EQ(plan.rounds, 32);
  EXPECT_EQ(plan.chainMode, 2);
  EXPECT_EQ(plan.cipherMask, 5);
  EXPECT_EQ(plan.fileSize, -1);
  EXPECT_EQ(plan.fileTime, 1);
}

}  // namespace
}  // namespace qeb
