// Outputs on Windows: never a partial file under the final name (nor a
// temporary one, even when the process is ended from outside), an existing
// output replaced only once the new one is whole, sources disposed of only
// as asked, and every file passed over told by the exit code.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "platform/error_text.hpp"
#include "platform/file.hpp"
#include "support/files.hpp"
#include "support/spawn_win32.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-k=00112233445566778899AABBCCDDEEFF";

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

WindowsResult qeb(const TempDir& dir, std::vector<std::string> args, int terminateAfterMs = 0) {
  WindowsRun run;
  run.args = std::move(args);
  run.directory = dir.path().string();
  run.terminateAfterMs = terminateAfterMs;
  return runQebWindows(run);
}

struct TerminateCase {
  const char* name;
  bool inPlace;  // X.QEB encrypted into X.QEB: the input is set aside first
};

void PrintTo(const TerminateCase& c, std::ostream* os) { *os << c.name; }

class TerminatedAtRandom : public ::testing::TestWithParam<TerminateCase> {};

// No handler runs after TerminateProcess: an output in the making must go
// with its handle all the same.
TEST_P(TerminatedAtRandom, LeavesNoPartialFileAndNoTemporaryName) {
  const TerminateCase& c = GetParam();
  TempDir dir;
  const Bytes plain = cheapBytes(8u << 20, 3);
  const std::string input = c.inPlace ? "X.QEB" : "large.bin";
  const std::string output = c.inPlace ? "X.QEB" : "large.QEB";
  const std::vector<std::string> args{"-e", "-m", "-a7", "-c2", kKey, input};
  // The header records the input's time: the same every round.
  const auto writeInput = [&] {
    writeFile(dir / input, plain);
    ASSERT_TRUE(File(dir / input, OpenMode::update).setModificationTime(1300000001));
  };
  writeInput();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(qeb(dir, args).exitCode, 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const Bytes whole = readFile(dir / output);
  std::mt19937 random(20261222);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    writeInput();
    const int after = 1 + static_cast<int>(random() % static_cast<unsigned>(took.count() + 20));
    const WindowsResult r = qeb(dir, args, after);
    const std::set<std::string> names = namesIn(dir.path());
    if (c.inPlace) {
      // Ended between the set-aside and the publication, the input stays
      // under its set-aside name, as after kill -9 elsewhere.
      const bool aside = names.count("X.$$$") != 0;
      if (aside) {
        EXPECT_TRUE(readFile(dir / "X.$$$") == plain);
      }
      EXPECT_TRUE(names.count("X.QEB") != 0 || aside) << "the input is gone";
      if (names.count("X.QEB") != 0) {
        const Bytes now = readFile(dir / "X.QEB");
        EXPECT_TRUE(now == whole || (!aside && now == plain)) << "a partial file under X.QEB";
      }
      for (const std::string& name : names) EXPECT_TRUE(name == "X.QEB" || name == "X.$$$") << name << " was left";
      continue;
    }
    EXPECT_TRUE(readFile(dir / input) == plain) << "the input changed";
    if (names.count(output) != 0) {
      EXPECT_TRUE(readFile(dir / output) == whole) << "a partial file under the final name";
    } else {
      EXPECT_TRUE(r.terminated) << r.err;
    }
    for (const std::string& name : names) EXPECT_TRUE(name == input || name == output) << name << " was left";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, TerminatedAtRandom,
                         ::testing::Values(TerminateCase{"Encrypt", false}, TerminateCase{"InPlace", true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// X.QEB and X.000 taken: X.QEB moves to X.OLD only when the new output is
// whole. With X.OLD taken as well nothing is replaced: the file is passed
// over and every version stays.
TEST(ThirdVersionOnWindows, IsNeverReplacedAndABackupMovesOnlyAtPublication) {
  TempDir dir;
  const Bytes plain = cheapBytes(16u << 20, 9);
  writeFile(dir / "X.txt", plain);
  for (const char* name : {"X.QEB", "X.000"}) writeText(dir / name, std::string("version ") + name);
  const std::vector<std::string> args{"-e", "-m", "-a7", "-c2", kKey, "X.txt"};
  const WindowsResult ended = qeb(dir, args, 150);
  if (!ended.terminated) GTEST_SKIP() << "the run ended before it could be ended from outside";
  for (const char* name : {"X.QEB", "X.000"}) EXPECT_EQ(readText(dir / name), std::string("version ") + name);
  EXPECT_EQ(namesIn(dir.path()).size(), 3u) << "nothing but the input and the two versions";

  const WindowsResult whole = qeb(dir, args);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_GT(readFile(dir / "X.QEB").size(), plain.size());
  EXPECT_EQ(readText(dir / "X.OLD"), "version X.QEB");
  EXPECT_EQ(readText(dir / "X.000"), "version X.000");
  EXPECT_NE(whole.err.find("X.QEB: held another file; it is now X.OLD"), std::string::npos) << whole.err;

  const Bytes container = readFile(dir / "X.QEB");
  const WindowsResult passed = qeb(dir, {"-e", "-m", "-s", kKey, "X.txt"});
  EXPECT_EQ(passed.exitCode, 1) << passed.err;
  EXPECT_NE(passed.err.find("X.QEB: is taken, and so are its backup names X.OLD and X.000"), std::string::npos)
      << passed.err;
  EXPECT_EQ(readFile(dir / "X.QEB"), container);
  EXPECT_EQ(readText(dir / "X.OLD"), "version X.QEB");
  EXPECT_EQ(readText(dir / "X.000"), "version X.000");
  EXPECT_EQ(readFile(dir / "X.txt"), plain) << "the source stays";
}

struct DisposalCase {
  const char* name;
  std::string disposal;
  enum Source { readOnly, hardLinked, heldOpen } source;
  const char* message;  // empty: the source name goes; %r: the system's reason
  DWORD reason = ERROR_ACCESS_DENIED;
};

void PrintTo(const DisposalCase& c, std::ostream* os) { *os << c.name; }

class WindowsDisposal : public ::testing::TestWithParam<DisposalCase> {};

TEST_P(WindowsDisposal, TouchesOnlyWhatItMay) {
  const DisposalCase& c = GetParam();
  TempDir dir;
  const std::string data = "data that must survive";
  writeText(dir / "data.txt", data);
  if (c.source == DisposalCase::readOnly) {
    fs::rename(dir / "data.txt", dir / "source.txt");
    fs::permissions(dir / "source.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  } else if (c.source == DisposalCase::hardLinked) {
    fs::create_hard_link(dir / "data.txt", dir / "source.txt");
  } else {
    fs::rename(dir / "data.txt", dir / "source.txt");
  }
  // Another program reads it and lets nobody delete it meanwhile.
  HANDLE held = c.source == DisposalCase::heldOpen
                    ? ::CreateFileW(fs::path(dir / "source.txt").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr)
                    : INVALID_HANDLE_VALUE;
  const WindowsResult r = qeb(dir, {"-e", "-m", c.disposal, kKey, "source.txt"});
  if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
  EXPECT_TRUE(fileExists(dir / "source.QEB")) << r.err;
  if (std::string(c.message).empty()) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fileExists(dir / "source.txt"));
  } else {
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::string message = c.message;
    if (const std::size_t at = message.find("%r"); at != std::string::npos)
      message.replace(at, 2, errorText(static_cast<int>(c.reason)));
    EXPECT_NE(r.err.find("source.txt: " + message), std::string::npos) << r.err;
    EXPECT_EQ(readText(dir / "source.txt"), data);
    EXPECT_EQ(r.out, "") << "no wipe was begun";
  }
  if (c.source == DisposalCase::hardLinked) {
    EXPECT_EQ(readText(dir / "data.txt"), data);
  }
  // The read-only file goes with the directory.
  if (fileExists(dir / "source.txt"))
    fs::permissions(dir / "source.txt", fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, WindowsDisposal,
    ::testing::Values(
        // Windows keeps a read-only file from being deleted, as its own
        // commands do; the message gives its reason.
        DisposalCase{"WipeAReadOnlyFile", "-s1", DisposalCase::readOnly, "cannot be opened for writing (%r)"},
        DisposalCase{"DeleteAReadOnlyFile", "-s", DisposalCase::readOnly, "cannot be deleted (%r); it stays"},
        DisposalCase{"DeleteAFileInUse", "-s", DisposalCase::heldOpen, "cannot be deleted (%r); it stays",
                     ERROR_SHARING_VIOLATION},
        DisposalCase{"WipeAHardLinkedFile", "-s1", DisposalCase::hardLinked, "has further names"},
        DisposalCase{"DeleteAHardLinkedNameRemovesThatName", "-s", DisposalCase::hardLinked, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PassedOver, AFileThatCannotBeReadEndsTheRunWithExitCodeOne) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  writeText(dir / "c.txt", "gamma");
  const WindowsResult r = qeb(dir, {"-e", "-m", kKey, "a.txt", "missing.txt", "c.txt"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
  // The others are done all the same.
  EXPECT_TRUE(fileExists(dir / "a.QEB"));
  EXPECT_TRUE(fileExists(dir / "c.QEB"));
  EXPECT_FALSE(fileExists(dir / "missing.QEB"));
}

}  // namespace
}  // namespace qeb::test
