// Many files of one run with several in flight at once: whatever a user or
// a script can see is what the same run shows with its files one after
// another (QEB_THREADS=1): the text of standard output and standard error
// byte for byte, interleaved as written, the exit code, and every file
// left, for a file passed over in the middle, a run ended in the middle by
// a wrong key or a failed write, sources disposed of, and an interruption
// in the middle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/tree.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-kflight key 16ch";
const std::string kOtherKey = "-kanother key 16c";

// What a run showed and left.
struct Seen {
  int exitCode = -1;
  std::string text;  // standard output and standard error, as interleaved
  Tree files;
};

// A copy of the directory, times and all: the listing shows them.
void copyTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) fs::create_directories(target);
    else fs::copy_file(entry.path(), target);
    fs::last_write_time(target, fs::last_write_time(entry.path()));
  }
}

// Encrypted files differ run to run in their pad bytes: they count by name
// and size.
Tree comparable(Tree tree) {
  for (auto& [name, entry] : tree)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".QEB") == 0 && entry.kind == TreeEntry::file)
      entry.bytes.assign(entry.bytes.size(), 0);
  return tree;
}

// qeb with the words in a copy of `scene`, its text through one pipe.
Seen runIn(const fs::path& scene, const fs::path& copy, const std::string& threads, std::vector<std::string> args,
           const RunSpec& base = {}) {
  copyTree(scene, copy);
  RunSpec spec = base;
  spec.directory = copy.string();
  spec.program = "/bin/sh";
  spec.args = {"-c", "exec \"$0\" \"$@\" 2>&1", QEB_BINARY};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.environment.push_back({"QEB_THREADS", threads});
  spec.timeoutMs = 180000;
  const RunResult r = runQeb(spec);
  return {r.exitCode, r.out, comparable(snapshotTree(copy))};
}

struct FlightCase {
  const char* label;
  // Makes the files in the directory; gives the words after the options.
  std::function<std::vector<std::string>(const TempDir&)> scene;
  std::vector<std::string> options;
  int exitCode;
  std::optional<rlim_t> fileSizeLimit;
};

void PrintTo(const FlightCase& c, std::ostream* os) { *os << c.label; }

std::string numbered(const char* stem, int i, const char* extension) {
  return std::string(stem) + (i < 10 ? "0" : "") + std::to_string(i) + extension;
}

// Plain files of sizes from a few KiB to one transfer and more, and one
// large enough to be split across threads when it is the only work.
std::vector<std::string> plainFiles(const TempDir& dir, int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    names.push_back(numbered("f", i, ".bin"));
    // Some too small to hand to another thread, passed behind the others.
    const std::size_t size = i == count / 2 ? (3u << 20) + 11
                             : i % 4 == 3   ? static_cast<std::size_t>(i) * 1001
                                            : static_cast<std::size_t>(i) * 37001;
    writeFile(dir / names.back(), cheapBytes(size, static_cast<std::uint8_t>(i)));
  }
  return names;
}

// Containers of the plain files, made by one-file-at-a-time runs; `other`
// picks those made with another key.
std::vector<std::string> containers(const TempDir& dir, int count, const std::function<bool(int)>& other = {}) {
  std::vector<std::string> names;
  const std::vector<std::string> plain = plainFiles(dir, count);
  for (int i = 1; i <= count; ++i) {
    const std::string& name = plain[static_cast<std::size_t>(i - 1)];
    const bool another = other && other(i);
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.args = {"-e", "-m", "-s", "-a7", "-c2", another ? kOtherKey : kKey, name};
    spec.environment = {{"QEB_THREADS", "1"}};
    EXPECT_EQ(runQeb(spec).exitCode, 0) << name;
    names.push_back(numbered("f", i, ".QEB"));
  }
  return names;
}

const FlightCase kCases[] = {
    {"PassedOverInTheMiddle",
     [](const TempDir& dir) {
       std::vector<std::string> names = containers(dir, 14);
       // Not a container; a directory, which cannot be read; an output
       // name that holds a file already, which is backed up; a name given
       // twice, whose second treatment finds the first one's output.
       writeText(dir / "f05.QEB", "no container at all, only text");
       fs::remove(dir.path() / "f08.QEB");
       fs::create_directory(dir.path() / "f08.QEB");
       writeText(dir / "f10.bin", "an earlier file under the output's name");
       names.insert(names.begin() + 11, "f03.QEB");
       return names;
     },
     {"-d"},
     1,
     std::nullopt},
    {"PassedOverInTheMiddleSourcesRemoved",
     [](const TempDir& dir) {
       std::vector<std::string> names = containers(dir, 14);
       writeText(dir / "f06.QEB", "no container at all, only text");
       writeText(dir / "f09.bin", "an earlier file under the output's name");
       names.insert(names.begin() + 9, "f02.QEB");
       return names;
     },
     {"-d", "-s"},
     1,
     std::nullopt},
    {"WrongKeyInTheMiddle",
     [](const TempDir& dir) { return containers(dir, 14, [](int i) { return i == 9; }); },
     {"-d", "-s1"},
     6,
     std::nullopt},
    {"WriteFailsInTheMiddle", [](const TempDir& dir) { return containers(dir, 14); }, {"-d", "-m"}, 3, 2u << 20},
    {"EncryptingManyVerbose",
     [](const TempDir& dir) { return plainFiles(dir, 16); },
     {"-e", "-a7", "-c2"},
     0,
     std::nullopt},
    {"EncryptingManyQuietSourcesWiped",
     [](const TempDir& dir) { return plainFiles(dir, 16); },
     {"-e", "-m", "-s1"},
     0,
     std::nullopt},
};

class FilesInFlight : public ::testing::TestWithParam<FlightCase> {};

TEST_P(FilesInFlight, ShowAndLeaveWhatTheFilesOneAfterAnotherDo) {
  const FlightCase& c = GetParam();
  TempDir scene, runs;
  std::vector<std::string> args = c.options;
  args.push_back(kKey);
  for (const std::string& name : c.scene(scene)) args.push_back(name);
  RunSpec base;
  base.fileSizeLimit = c.fileSizeLimit;
  const Seen alone = runIn(scene.path(), runs.path() / "alone", "1", args, base);
  EXPECT_EQ(alone.exitCode, c.exitCode) << alone.text;
  for (const char* threads : {"4", "8"}) {
    SCOPED_TRACE(std::string("QEB_THREADS=") + threads);
    const Seen inFlight = runIn(scene.path(), runs.path() / threads, threads, args, base);
    EXPECT_EQ(inFlight.exitCode, alone.exitCode);
    EXPECT_EQ(inFlight.text, alone.text);
    EXPECT_TRUE(inFlight.files == alone.files) << describeDifference(alone.files, inFlight.files);
  }
}

INSTANTIATE_TEST_SUITE_P(ManyFiles, FilesInFlight, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

struct InterruptCase {
  const char* label;
  int signal;
  bool withoutHardLinks;  // new files then have temporary names until published
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.label; }

class InterruptedInFlight : public ::testing::TestWithParam<InterruptCase> {};

// The first file's listing shows as its pass starts, the files after it
// are begun and in flight behind it, their text held: the signal then
// leaves every source, no output in the making, no temporary name, and a
// screen that is the start of the one-file-at-a-time run's.
TEST_P(InterruptedInFlight, LeavesTheSourcesAndTheScreenInFileOrder) {
  const InterruptCase& c = GetParam();
  TempDir scene;
  std::vector<std::string> names{"big.bin"};
  writeFile(scene / "big.bin", cheapBytes(24u << 20, 1));
  for (int i = 1; i <= 8; ++i) {
    names.push_back(numbered("s", i, ".bin"));
    writeFile(scene / names.back(), cheapBytes(static_cast<std::size_t>(i) * 50000, static_cast<std::uint8_t>(i)));
  }
  const Tree before = snapshotTree(scene.path());
  const auto spec = [&](const TempDir& dir, const char* threads) {
    RunSpec s;
    s.directory = dir.path().string();
    s.args = {"-e", "-s", "-a7", "-c2", kKey};
    s.args.insert(s.args.end(), names.begin(), names.end());
    s.environment = {{"QEB_THREADS", threads}};
    if (c.withoutHardLinks) {
      s.environment.push_back({"LD_PRELOAD", QEB_NO_HARD_LINKS});
      const char* sanitizer = std::getenv("ASAN_OPTIONS");
      s.environment.push_back({"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"});
    }
    // The listing on the terminal, the progress elsewhere: not a line
    // rewritten in place, which keeps files from flight.
    s.errorToNull = true;
    s.timeoutMs = 180000;
    return s;
  };
  TempDir whole;
  copyTree(scene.path(), whole.path());
  PtySession alone(spec(whole, "1"));
  const RunResult serial = alone.finish(180000);
  ASSERT_EQ(serial.exitCode, 0) << serial.out;

  TempDir dir;
  copyTree(scene.path(), dir.path());
  PtySession session(spec(dir, "4"));
  ASSERT_TRUE(session.waitFor("BIG.BIN", 60000)) << session.transcript();
  session.signal(c.signal);
  const RunResult r = session.finish(180000);
  EXPECT_EQ(r.signal, c.signal) << r.out;
  EXPECT_EQ(serial.out.compare(0, r.out.size(), r.out), 0) << "shown:\n" << r.out << "\nalone:\n" << serial.out;
  EXPECT_EQ(r.out.find("S01.BIN"), std::string::npos) << "a later file's text came before the first was done";
  // The first file's pass was cut short: nothing is published or removed
  // out of turn; nothing in the making stays.
  const Tree after = snapshotTree(dir.path());
  EXPECT_TRUE(after == before) << describeDifference(before, after);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedInFlight,
                         ::testing::Values(InterruptCase{"Interrupt", SIGINT, false},
                                           InterruptCase{"Terminate", SIGTERM, false},
                                           InterruptCase{"InterruptWithoutHardLinks", SIGINT, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

}  // namespace
}  // namespace qeb::test
