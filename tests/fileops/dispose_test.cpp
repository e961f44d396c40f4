// Wiping and deleting sources: only what can be disposed of as asked, seen
// through a handle the test keeps on the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "fileops/dispose.hpp"
#include "platform/directory.hpp"
#include "support/files.hpp"
#include "support/special_files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::fileExists;
using test::randomBytes;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Even offsets hold 0x00 and odd ones 0xFF. Empty data passes too, so the tests also check the
// size.
bool isWipePattern(const Bytes& data) {
  for (std::size_t i = 0; i < data.size(); ++i)
    if (data[i] != (i % 2 == 0 ? 0x00 : 0xFF)) return false;
  return true;
}

// Everything the file holds now, read through a handle opened earlier.
Bytes contentsThrough(File& file) {
  Bytes data;
  // The handle may stand anywhere after earlier use, and the whole file is wanted.
  file.seekTo(0);
  std::uint8_t block[4096];
  for (;;) {
    ReadResult got = file.read(block);
    data.insert(data.end(), block, block + got.count);
    // A block that is not filled marks the end. A file of exactly 4096 bytes therefore takes a
    // second read, which returns 0 bytes.
    if (got.count < sizeof block) return data;
  }
}

struct WipeCase {
  std::size_t size;
  std::size_t wiped;  // the length after the wipe: whole 512-byte records
};

void PrintTo(const WipeCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class WipeFile : public ::testing::TestWithParam<WipeCase> {};

// The length is rounded up to whole records, so the wipe can make a file longer: 1025 bytes become
// 3 * 512 = 1536, while an empty file stays empty.
TEST_P(WipeFile, OverwritesWholeRecordsWithThePattern) {
  const WipeCase c = GetParam();
  TempDir dir;
  writeFile(dir / "source", randomBytes(c.size, c.size + 1));
  File file(dir / "source", OpenMode::update);
  EXPECT_TRUE(wipeFile(file));
  Bytes after = readFile(dir / "source");
  EXPECT_EQ(after.size(), c.wiped);
  EXPECT_TRUE(isWipePattern(after));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WipeFile,
                         ::testing::Values(WipeCase{0, 0}, WipeCase{1, 512}, WipeCase{100, 512}, WipeCase{512, 512},
                                           WipeCase{1024, 1024}, WipeCase{1025, 1536}));

struct DisposeCase {
  const char* what;
  Disposal disposal;
  // Makes "source" in the directory (and anything beside it); false where
  // the system cannot make what the case needs (a symbolic link).
  std::function<bool(const TempDir&)> make;
  // Changes the directory after the source was read.
  std::function<void(const TempDir&)> meanwhile;
  // What disposeSource must return. The two flags after it tell whether the name "source" is gone
  // and whether the file that was opened first now holds the pattern.
  DisposeResult expected;
  bool nameGone;
  bool wiped;
};

void PrintTo(const DisposeCase& c, std::ostream* os) { *os << c.what; }

// 700 is no multiple of 512, so a wiped file shows by its length as well: it grows to 1024 bytes.
const Bytes kData = randomBytes(700, 7);

bool plainSource(const TempDir& dir) {
  writeFile(dir / "source", kData);
  return true;
}
// The link holds a relative target, which resolves within the same directory. The result is false
// where no link could be made, and the test is then skipped.
bool linkedSource(const TempDir& dir) {
  writeFile(dir / "target", kData);
  return test::makeSymlink("target", dir / "source");
}
// Wiping through one name would destroy the contents under the other too, so this source may be
// deleted but not wiped.
bool hardLinkedSource(const TempDir& dir) {
  writeFile(dir / "source", kData);
  fs::create_hard_link(dir / "source", dir / "second");
  return true;
}
// The new file has the same contents as the one moved away, so neither size nor data gives the
// swap away; it has to be noticed from the status taken earlier.
void swapSource(const TempDir& dir) {
  fs::rename(dir / "source", dir / "elsewhere");
  writeFile(dir / "source", kData);
}
void nothing(const TempDir&) {}

class DisposeSource : public ::testing::TestWithParam<DisposeCase> {};

// Follows the order of a real run: open the source, record its status, let the directory change,
// then dispose by name. The recorded status is what ties the name to the file that was read.
TEST_P(DisposeSource, DisposesOnlyAsAsked) {
  const DisposeCase& c = GetParam();
  TempDir dir;
  if (!c.make(dir)) GTEST_SKIP() << test::kNoSymlinks;
  std::string name;
  // Opens the directory that holds the source and fills in name, which the later calls use in
  // place of the full path.
  Directory directory = Directory::holding(dir / "source", name);
  File read = directory.openToRead(name, false);
  FileStatus status;
  ASSERT_TRUE(read.status(status));
  c.meanwhile(dir);
  EXPECT_EQ(disposeSource(directory, name, status, c.disposal), c.expected);
  // Once the name is removed or moved, this handle is the test's way to the file's contents, so it
  // must be read before it is closed.
  const Bytes now = contentsThrough(read);
  // Where a file system removes a name only with the file's last handle
  // (Wine's), the name is gone once the test's own handle is closed.
  read.close();
  EXPECT_EQ(!fileExists(dir / "source"), c.nameGone);
  if (c.wiped) {
    EXPECT_EQ(now.size(), 1024u);
    EXPECT_TRUE(isWipePattern(now));
  } else {
    // In the swap cases this is the file moved to "elsewhere", which must be untouched as well.
    EXPECT_EQ(now, kData) << "nothing written";
  }
  // Only the link cases make a "target". Whether the link is deleted or refused, the file behind
  // it keeps its data.
  if (fileExists(dir / "target")) {
    EXPECT_EQ(readFile(dir / "target"), kData);
  }
}

// The last argument turns the description into the test's name, so each must be unique and made of
// letters, digits or underscores, without blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisposeSource,
    ::testing::Values(DisposeCase{"Delete", Disposal::remove, plainSource, nothing, DisposeResult::done, true, false},
                      DisposeCase{"Wipe", Disposal::wipe, plainSource, nothing, DisposeResult::done, true, true},
                      DisposeCase{"DeleteALinkRemovesTheLinkOnly", Disposal::remove, linkedSource, nothing,
                                  DisposeResult::done, true, false},
                      DisposeCase{"WipeALinkIsRefused", Disposal::wipe, linkedSource, nothing, DisposeResult::link,
                                  false, false},
                      DisposeCase{"WipeAFileWithTwoNamesIsRefused", Disposal::wipe, hardLinkedSource, nothing,
                                  DisposeResult::otherNames, false, false},
                      DisposeCase{"DeleteAFileWithTwoNamesRemovesOneName", Disposal::remove, hardLinkedSource, nothing,
                                  DisposeResult::done, true, false},
                      DisposeCase{"DeleteANameThatNowHoldsAnotherFile", Disposal::remove, plainSource, swapSource,
                                  DisposeResult::changed, false, false},
                      DisposeCase{"WipeANameThatNowHoldsAnotherFile", Disposal::wipe, plainSource, swapSource,
                                  DisposeResult::changed, false, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

// The status is taken by name and not through openToRead, since opening a pipe for reading can
// wait for a writer.
TEST(DisposeSourceRefuses, WhatIsNoRegularFile) {
  TempDir dir;
  if (!test::makeFifo(dir / "pipe")) GTEST_SKIP() << test::kNoFifos;
  std::string name;
  Directory directory = Directory::holding(dir / "pipe", name);
  FileStatus status;
  ASSERT_TRUE(directory.status(name, status));
  // Both ways run on the same pipe, so the first refusal must leave it in place for the second.
  for (Disposal disposal : {Disposal::remove, Disposal::wipe})
    EXPECT_EQ(disposeSource(directory, name, status, disposal), DisposeResult::notRegular);
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

}  // namespace
}  // namespace qeb
