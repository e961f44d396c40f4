// A backup that a run makes is as safe from the rest of that run as the
// outputs it writes: a later file whose output name is the backup's is
// passed over, never written over it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-kbackup key";

// A container of `content` whose stored name is `storedName`.
void makeContainer(const TempDir& dir, const std::string& containerName, const std::string& storedName,
                   const std::string& content) {
  fs::create_directories(dir.path() / "plain");
  writeText(dir / ("plain/" + storedName), content);
  RunResult r = runQeb(dir.path().string(), {"-e", "-m", kKey, "-o./" + containerName, "plain/" + storedName});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  fs::remove_all(dir.path() / "plain");
}

TEST(RunBackups, ALaterFileOfTheRunNeverReplacesABackupItMade) {
  TempDir dir;
  makeContainer(dir, "first.QEB", "A.OLD", "first");    // restored as out/A.OLD
  makeContainer(dir, "second.QEB", "A.000", "second");  // restored as out/A.000
  fs::create_directories(dir.path() / "out");
  writeText(dir / "out/A.OLD", "the oldest version");

  RunResult r = runQeb(dir.path().string(), {"-d", "-m", kKey, "-oout/", "first.QEB", "second.QEB"});
  EXPECT_EQ(r.exitCode, 1) << "the second file is passed over: " << r.err;
  // The first file moved the old A.OLD aside to A.000 and took its name.
  EXPECT_EQ(readText(dir / "out/A.OLD"), "first");
  EXPECT_EQ(readText(dir / "out/A.000"), "the oldest version") << "the backup was replaced";
  // Its own name is one of its backup names: all of them are taken.
  EXPECT_NE(r.err.find("out/A.000: is taken, and so are its backup names out/A.OLD and out/A.000: nothing was "
                       "replaced"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fileExists(dir / "second.QEB")) << "the container passed over stays";
}

}  // namespace
}  // namespace qeb::test
