// Wiping, deleting and time stamps, seen through a second name the test
// keeps for the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "fileops/dispose.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::fileExists;
using test::randomBytes;
using test::readFile;
using test::TempDir;
using test::writeFile;

bool isWipePattern(const Bytes& data) {
  for (std::size_t i = 0; i < data.size(); ++i)
    if (data[i] != (i % 2 == 0 ? 0x00 : 0xFF)) return false;
  return true;
}

struct WipeCase {
  std::size_t size;
  std::size_t wiped;  // the length after the wipe: whole 512-byte records
};

void PrintTo(const WipeCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class WipeFile : public ::testing::TestWithParam<WipeCase> {};

TEST_P(WipeFile, OverwritesWholeRecordsWithThePattern) {
  const WipeCase c = GetParam();
  TempDir dir;
  writeFile(dir / "source", randomBytes(c.size, c.size + 1));
  fs::create_hard_link(dir / "source", dir / "kept");
  EXPECT_EQ(wipeFile(dir / "source"), 0);
  Bytes after = readFile(dir / "kept");
  EXPECT_EQ(after.size(), c.wiped);
  EXPECT_TRUE(isWipePattern(after));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WipeFile,
                         ::testing::Values(WipeCase{0, 0}, WipeCase{1, 512}, WipeCase{100, 512},
                                           WipeCase{512, 512}, WipeCase{1024, 1024},
                                           WipeCase{1025, 1536}));

TEST(WipeFileRefuses, AMissingFile) {
  TempDir dir;
  EXPECT_EQ(wipeFile(dir / "missing"), 1);
  EXPECT_FALSE(fileExists(dir / "missing"));
}

TEST(DisposeSource, DeletesOrWipesThenDeletes) {
  TempDir dir;
  const Bytes data = randomBytes(700, 7);
  for (int disposal : {1, 2}) {
    SCOPED_TRACE(disposal);
    writeFile(dir / "source", data);
    fs::create_hard_link(dir / "source", dir / "kept");
    disposeSource(dir / "source", disposal);
    EXPECT_FALSE(fileExists(dir / "source"));
    Bytes after = readFile(dir / "kept");
    if (disposal == 1) {
      EXPECT_EQ(after, data) << "a delete writes nothing";
    } else {
      EXPECT_EQ(after.size(), 1024u);
      EXPECT_TRUE(isWipePattern(after));
    }
    fs::remove(dir / "kept");
  }
}

TEST(RestoreFileTime, SetsTheModificationTimeToTheSecond) {
  TempDir dir;
  writeFile(dir / "out", randomBytes(10, 1));
  // Odd seconds: nothing is rounded to the two seconds of old file systems.
  for (std::int64_t seconds : {std::int64_t{1000000007}, std::int64_t{1700000001}}) {
    restoreFileTime(dir / "out", seconds);
    // To the nanosecond: no fraction of a second is left from before.
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(dir / "out"));
    EXPECT_EQ(written.time_since_epoch(), std::chrono::seconds(seconds));
  }
}

}  // namespace
}  // namespace qeb
