// What reaches the disk before something of the user's goes, shown by the
// system calls of the built qeb: a source is removed only after its
// output and that output's directory entry were flushed, a file is
// replaced only by an output already flushed, and an output beside a kept
// source is not flushed at all. Flushes that fail, a directory that
// cannot be flushed, and a source changed after it was read all keep the
// source.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/strace.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-kdurable-key";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

bool isFlush(const Call& c) { return c.name == "fsync" || c.name == "fdatasync"; }
bool isRename(const Call& c) { return c.name == "rename" || c.name == "renameat" || c.name == "renameat2"; }

class Trace {
 public:
  explicit Trace(std::vector<Call> calls) : calls_(std::move(calls)) {}
  const std::vector<Call>& calls() const { return calls_; }

  // The successful call that gives a file this name in a directory.
  std::ptrdiff_t publication(const std::string& name) const {
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      const Call& c = calls_[i];
      if (!c.ok || c.args.size() < 4) continue;
      if ((c.name == "linkat" || isRename(c)) && c.args[3] == quoted(name)) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  std::ptrdiff_t removal(const std::string& name) const {
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      const Call& c = calls_[i];
      if (c.ok && c.name == "unlinkat" && c.args.size() >= 2 && c.args[1] == quoted(name))
        return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }

  // Whether the file published as `name` was flushed before call `before`,
  // and its directory after the publication and before `before`.
  bool fileFlushedBefore(const std::string& name, std::ptrdiff_t before) const {
    std::vector<std::string> forms = descriptorsOf(name);
    for (std::ptrdiff_t i = 0; i < before; ++i) {
      const Call& c = calls_[static_cast<std::size_t>(i)];
      if (!isFlush(c) || !c.ok || c.args.empty()) continue;
      for (const std::string& form : forms)
        if (c.args[0] == form || target(c.args[0]).ends_with("/" + form)) return true;
    }
    return false;
  }
  bool directoryFlushedBetween(const std::string& name, std::ptrdiff_t after, std::ptrdiff_t before) const {
    const Call& published = calls_[static_cast<std::size_t>(after)];
    const std::string directory = target(published.args[2]);
    for (std::ptrdiff_t i = after + 1; i < before; ++i) {
      const Call& c = calls_[static_cast<std::size_t>(i)];
      if (isFlush(c) && c.ok && !c.args.empty() && target(c.args[0]) == directory) return true;
    }
    (void)name;
    return false;
  }
  std::size_t flushesOf(const std::string& path) const {
    std::size_t n = 0;
    for (const Call& c : calls_)
      if (isFlush(c) && !c.args.empty() && target(c.args[0]) == path) ++n;
    return n;
  }

 private:
  // The descriptor texts and names the output's file had on its way to
  // the name: unnamed (linked), under a temporary name, or the name itself.
  std::vector<std::string> descriptorsOf(const std::string& name) const {
    std::vector<std::string> forms{name};
    std::string current = name;
    for (std::size_t round = 0; round < 3; ++round) {
      const std::ptrdiff_t at = publication(current);
      if (at < 0) break;
      const Call& c = calls_[static_cast<std::size_t>(at)];
      if (c.name == "linkat" && c.args[1] == "\"\"") {
        forms.push_back(c.args[0]);
        break;
      }
      current = c.args[1].size() >= 2 ? c.args[1].substr(1, c.args[1].size() - 2) : "";
      forms.push_back(current);
    }
    return forms;
  }
  std::vector<Call> calls_;
};

// qeb under strace in `dir`, its calls written to a trace beside it.
Trace traced(const TempDir& dir, const TempDir& traceDir, const std::vector<std::string>& args, int expectedExit = 0) {
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = kStrace;
  const std::string traceFile = traceDir / "trace";
  spec.args = {
      "-f",      "-y", "-o",
      traceFile, "-e", "trace=fsync,fdatasync,syncfs,sync_file_range,unlink,unlinkat,rename,renameat,renameat2,linkat",
      QEB_BINARY};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.environment = {noLeakCheck()};
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, expectedExit) << r.err;
  return Trace(readTrace(traceFile));
}

// The source `source` goes only after the output `output` and its
// directory entry are on the disk.
void expectRemovedAfterFlush(const Trace& t, const std::string& source, const std::string& output) {
  const std::ptrdiff_t removed = t.removal(source);
  const std::ptrdiff_t published = t.publication(output);
  ASSERT_GE(removed, 0) << source << " was not removed";
  ASSERT_GE(published, 0) << output << " was not published";
  EXPECT_LT(published, removed) << source;
  EXPECT_TRUE(t.fileFlushedBefore(output, removed)) << output << " not flushed before " << source << " went";
  EXPECT_TRUE(t.directoryFlushedBetween(output, published, removed))
      << "the directory entry of " << output << " not flushed before " << source << " went";
}

class DurabilityOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace to record the system calls";
  }
  TempDir dir;
  TempDir traceDir;
};

TEST_F(DurabilityOrder, SourcesGoOnlyAfterTheirOutputsAndEntriesAreFlushed) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* input;
    const char* removed;  // the name that goes
    const char* output;
  };
  for (const Case& c :
       {Case{"-s", {"-e", "-m", "-s", kKey, "a.txt"}, "a.txt", "a.txt", "a.QEB"},
        Case{"-s1", {"-e", "-m", "-s1", kKey, "b.txt"}, "b.txt", "b.txt", "b.QEB"},
        Case{"in place", {"-e", "-m", kKey, "X.QEB"}, "X.QEB", "X.$$$", "X.QEB"},
        Case{"decryption -s", {"-d", "-m", "-s", kKey, "-oc.txt", "c.QEB"}, "c.QEB", "c.QEB", "c.txt"}}) {
    SCOPED_TRACE(c.label);
    if (std::string(c.input) == "c.QEB") {
      writeText(dir / "c0.txt", "to decrypt");
      ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", kKey, "-oc.QEB", "c0.txt"}).exitCode, 0);
    } else {
      writeFile(dir / c.input, randomBytes(3000, 5));
    }
    const Trace t = traced(dir, traceDir, c.args);
    expectRemovedAfterFlush(t, c.removed, c.output);
  }
}

// A file whose two backup names are taken as well never gives way: nothing
// is renamed, removed or made, and the source stays although -s asks.
TEST_F(DurabilityOrder, AFileWhoseBackupNamesAreTakenNeverGivesWay) {
  writeText(dir / "y", "new");
  for (const char* name : {"y.QEB", "y.OLD", "y.000"}) writeText(dir / name, "old");
  const Trace t = traced(dir, traceDir, {"-e", "-m", "-s", kKey, "y"}, 1);
  EXPECT_LT(t.publication("y.QEB"), 0);
  for (const Call& call : t.calls()) EXPECT_FALSE(isRename(call)) << call.name;
  EXPECT_LT(t.removal("y"), 0);
  EXPECT_EQ(readText(dir / "y"), "new") << "the source stays";
  for (const char* name : {"y.QEB", "y.OLD", "y.000"}) EXPECT_EQ(readText(dir / name), "old") << name;
}

TEST_F(DurabilityOrder, AGroupOfFilesSharesTheDirectoryFlushes) {
  constexpr int kFiles = 70;
  std::vector<std::string> args{"-e", "-m", "-s", kKey};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    writeFile(dir / name, randomBytes(1000, static_cast<std::uint64_t>(i)));
    args.push_back(name);
  }
  const Trace t = traced(dir, traceDir, args);
  std::ptrdiff_t last = -1;
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(i);
    const std::string name = "f" + std::to_string(i);
    expectRemovedAfterFlush(t, name, name + ".QEB");
    EXPECT_GT(t.removal(name), last) << "the sources go in order";
    last = t.removal(name);
  }
  const std::size_t directoryFlushes = t.flushesOf(dir.path().string());
  EXPECT_GE(directoryFlushes, 1u);
  EXPECT_LT(directoryFlushes, static_cast<std::size_t>(kFiles) / 4) << "one flush of the directory per group";
}

// A loop device over an image in the test's own directory, detached again
// at the end; none where the system makes none (no root, no losetup).
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& image) {
    const std::string command = "/usr/sbin/losetup --find --show " + image.string() + " 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char line[256] = {};
      if (std::fgets(line, sizeof line, p) != nullptr) device_ = line;
      ::pclose(p);
    }
    while (!device_.empty() && (device_.back() == '\n' || device_.back() == ' ')) device_.pop_back();
  }
  ~LoopDevice() {
    if (!device_.empty()) std::system(("/usr/sbin/losetup -d " + device_).c_str());
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& device() const { return device_; }

 private:
  std::string device_;
};

// A block device as standard output is a disk: it is flushed like a file
// before the source goes.
TEST_F(DurabilityOrder, ABlockDeviceOutputIsFlushedBeforeItsSourceGoes) {
  if (::geteuid() != 0 || !fs::exists("/usr/sbin/losetup")) GTEST_SKIP() << "needs root and losetup";
  TempDir images;
  {
    std::ofstream image(images / "disk.img", std::ios::binary);
    image.seekp((1 << 20) - 1);
    image.put('\0');
  }
  const LoopDevice loop(images / "disk.img");
  if (loop.device().empty()) GTEST_SKIP() << "no loop device to be had";
  writeFile(dir / "b.txt", randomBytes(5000, 21));
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = kStrace;
  const std::string traceFile = traceDir / "trace";
  spec.args = {
      "-f",      "-y", "-o",
      traceFile, "-e", "trace=fsync,fdatasync,unlink,unlinkat",
      "/bin/sh", "-c", std::string("exec ") + QEB_BINARY + " -e -m -s " + kKey + " -o- b.txt > " + loop.device()};
  spec.environment = {noLeakCheck()};
  const RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fileExists(dir / "b.txt"));
  // The lines in order; a short call's result stands after padding.
  std::ifstream trace(traceFile);
  std::ptrdiff_t flushed = -1, removed = -1, at = 0;
  for (std::string line; std::getline(trace, line); ++at) {
    const bool ok = line.find(" = 0") != std::string::npos;
    if (ok && flushed < 0 && (contains(line, "fsync(") || contains(line, "fdatasync(")) &&
        contains(line, "<" + loop.device() + ">)"))
      flushed = at;
    if (ok && removed < 0 && contains(line, "unlinkat(") && contains(line, "\"b.txt\"")) removed = at;
  }
  ASSERT_GE(removed, 0) << readText(traceFile);
  EXPECT_GE(flushed, 0) << loop.device() << " was not flushed\n" << readText(traceFile);
  EXPECT_LT(flushed, removed) << "b.txt went before " << loop.device() << " was flushed";
}

TEST_F(DurabilityOrder, AnOutputBesideAKeptSourceIsNotFlushed) {
  writeFile(dir / "k.txt", randomBytes(300000, 9));
  struct Case {
    std::vector<std::string> args;
    const char* output;
  };
  // Large enough for the pass's own early writing, were it started.
  for (const Case& c :
       {Case{{"-e", "-m", kKey, "k.txt"}, "k.QEB"}, Case{{"-d", "-m", kKey, "-ok.out", "k.QEB"}, "k.out"},
        Case{{"-e", "-m", "-a7", "-c2", kKey, "-ok2.QEB", "k.txt"}, "k2.QEB"}}) {
    SCOPED_TRACE(c.output);
    const Trace t = traced(dir, traceDir, c.args);
    for (const Call& call : t.calls())
      EXPECT_TRUE(call.name != "fsync" && call.name != "fdatasync" && call.name != "syncfs" &&
                  call.name != "sync_file_range")
          << call.name;
    EXPECT_GE(t.publication(c.output), 0);
  }
  EXPECT_EQ(readFile(dir / "k.out"), randomBytes(300000, 9));
}

// Flushes that fail, made by strace's fault injection, and a directory
// that cannot be opened for a flush: the source stays, the file counts as
// passed over.
struct FailedFlushCase {
  std::string label;
  std::string command;  // run by the shell in the directory; QEB stands for the program
  int failingFlush;     // which flush of the run fails
  std::string notice;
  std::vector<std::string> kept;     // names that keep their content
  std::vector<std::string> present;  // names that must exist
  std::vector<std::string> absent;
};

void PrintTo(const FailedFlushCase& c, std::ostream* os) { *os << c.label; }

class FailedFlush : public ::testing::TestWithParam<FailedFlushCase> {};

TEST_P(FailedFlush, KeepsWhatWouldHaveGone) {
  const FailedFlushCase& c = GetParam();
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace to inject the failure";
  TempDir dir;
  writeText(dir / "s.txt", "the source");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", kKey, "-os.QEB", "s.txt"}).exitCode, 0);
  writeText(dir / "y", "new");
  for (const char* name : {"y.QEB", "y.OLD", "y.000"}) writeText(dir / name, "old");
  std::vector<std::pair<std::string, Bytes>> before;
  for (const std::string& name : c.kept) before.push_back({name, readFile(dir / name)});
  std::string command = c.command;
  const std::string program = kStrace + " -f -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=" +
                              std::to_string(c.failingFlush) + " " + QEB_BINARY;
  command.replace(command.find("QEB"), 3, program);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = "/bin/sh";
  spec.args = {"-c", command};
  spec.environment = {noLeakCheck()};
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, c.notice)) << r.err;
  for (const auto& [name, bytes] : before) EXPECT_EQ(readFile(dir / name), bytes) << name;
  for (const std::string& name : c.present) EXPECT_TRUE(fileExists(dir / name)) << name;
  for (const std::string& name : c.absent) EXPECT_FALSE(fileExists(dir / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Flushes, FailedFlush,
    ::testing::Values(
        FailedFlushCase{"OutputOfDeletion",
                        "QEB -e -m -s " + kKey + " -oa.QEB s.txt",
                        1,
                        "qeb: a.QEB: could not be flushed to the disk (Input/output error); the output stays, but its "
                        "source is kept; passed over",
                        {"s.txt"},
                        {"a.QEB"},
                        {}},
        FailedFlushCase{"DirectoryOfDeletion",
                        "QEB -e -m -s " + kKey + " -oa.QEB s.txt",
                        2,
                        "qeb: a.QEB: could not be flushed to the disk (Input/output error)",
                        {"s.txt"},
                        {"a.QEB"},
                        {}},
        FailedFlushCase{"DirectOutputIntoAFile",
                        "QEB -d -m -s " + kKey + " -o/dev/stdout s.QEB > copy.txt",
                        1,
                        "qeb: /dev/stdout: could not be flushed to the disk (Input/output error)",
                        {"s.QEB"},
                        {"copy.txt"},
                        {}},
        // The earlier y.QEB at its backup name, the output under its own,
        // the source kept.
        FailedFlushCase{"OutputThatBacksUp",
                        "rm y.000 && QEB -e -m -s " + kKey + " y",
                        1,
                        "qeb: y.QEB: could not be flushed to the disk (Input/output error); the output stays, but its "
                        "source is kept; passed over",
                        {"y", "y.OLD"},
                        {"y.QEB", "y.000"},
                        {}},
        FailedFlushCase{"InPlace",
                        "QEB -e -m " + kKey + " s.QEB",
                        2,
                        "qeb: s.$$$: holds the input of a file that was passed over",
                        {},
                        {"s.QEB", "s.$$$"},
                        {}}),
    [](const auto& testInfo) { return testInfo.param.label; });

// An output directory the user may write and enter but not read: it takes
// the output, but no flush reaches its entry, so the source stays.
TEST(UnreadableOutputDirectory, KeepsTheSource) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run qeb as another user";
  constexpr uid_t kOther = 65534;
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  // The program where that user can run it, whatever directories lead to
  // the build.
  const fs::path program = dir.path() / "qeb";
  fs::copy_file(QEB_BINARY, program);
  fs::permissions(program, fs::perms(0755));
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  fs::create_directory(work / "drop");
  writeText(work / "s.txt", "the source");
  for (const fs::path& p : {work, work / "drop", work / "s.txt"}) ASSERT_EQ(::chown(p.c_str(), kOther, kOther), 0);
  fs::permissions(work / "drop", fs::perms(0333));
  RunSpec spec;
  spec.directory = work.string();
  spec.program = program.string();
  spec.user = kOther;
  spec.args = {"-e", "-m", "-s", kKey, "-odrop/", "s.txt"};
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "qeb: drop/s.QEB: could not be flushed to the disk (Permission denied)")) << r.err;
  EXPECT_EQ(readText(work / "s.txt"), "the source");
  EXPECT_TRUE(fileExists(work / "drop" / "s.QEB"));
}

// A source changed after the pass read it and before it goes: the run is
// held at its first flush (strace stops it there), the source is changed,
// and the run let go.
struct ChangedCase {
  std::string label;
  std::string disposal;
  bool keepTime;  // bytes rewritten in place and the old times put back; else an append
};

void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.label; }

class ChangedBeforeDisposal : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedBeforeDisposal, KeepsTheSource) {
  const ChangedCase& c = GetParam();
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace to hold the run";
  TempDir dir, logs;
  const Bytes original = randomBytes(5000, 3);
  writeFile(dir / "s.txt", original);
  struct stat read {};
  ASSERT_EQ(::stat((dir / "s.txt").c_str(), &read), 0);
  const pid_t tracer = ::fork();
  ASSERT_GE(tracer, 0);
  if (tracer == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    const int out = ::open((logs / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    const std::string leaks = noLeakCheck().second;
    ::setenv("ASAN_OPTIONS", leaks.c_str(), 1);
    ::execl(kStrace.c_str(), kStrace.c_str(), "-f", "-o", (logs / "trace").c_str(), "-e", "trace=fsync", "-e",
            "inject=fsync:signal=SIGSTOP:when=1", QEB_BINARY, "-e", "-m", c.disposal.c_str(), kKey.c_str(), "s.txt",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const pid_t held = stoppedIn(logs.path() / "trace", tracer);
  if (held > 0) {
    const int fd = ::open((dir / "s.txt").c_str(), O_WRONLY | (c.keepTime ? 0 : O_APPEND));
    EXPECT_GE(fd, 0);
    const std::string more = "thirty bytes written meanwhile";
    EXPECT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(fd);
    if (c.keepTime) {
      const struct timespec times[2] = {read.st_atim, read.st_mtim};
      EXPECT_EQ(::utimensat(AT_FDCWD, (dir / "s.txt").c_str(), times, 0), 0);
    }
    ::kill(held, SIGCONT);
  }
  int status = 0;
  if (held > 0) ::waitpid(tracer, &status, 0);
  ASSERT_GT(held, 0) << "the run was not held at its flush";
  const std::string err = readText(logs / "err");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
  EXPECT_TRUE(contains(err, "qeb: s.txt: is no longer the file that was read; it is not deleted or wiped")) << err;
  const Bytes now = readFile(dir / "s.txt");
  ASSERT_EQ(now.size(), c.keepTime ? original.size() : original.size() + 30);
  EXPECT_TRUE(std::equal(original.begin() + 30, original.end(), now.begin() + 30)) << "nothing wiped";
  EXPECT_TRUE(fileExists(dir / "s.QEB"));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBeforeDisposal,
                         ::testing::Values(ChangedCase{"AppendedDelete", "-s", false},
                                           ChangedCase{"RewrittenWithItsTimeDelete", "-s", true},
                                           ChangedCase{"AppendedWipe", "-s1", false},
                                           ChangedCase{"RewrittenWithItsTimeWipe", "-s1", true}),
                         [](const auto& testInfo) { return testInfo.param.label; });

// The input's name given to another file just after the input was opened
// (the run held at the status of its open input): whatever the run makes
// of it, an output holds the file that was read, and neither that file nor
// the newcomer under the input's name goes, though -s asks. The file moved
// away has its change time moved too; a link turned to another file
// changes nothing of the file read.
struct NameTakenCase {
  std::string label;
  bool link;  // s.txt is a link to read.bin, turned to new.bin; else read.bin is moved there
};

void PrintTo(const NameTakenCase& c, std::ostream* os) { *os << c.label; }

class InputNameTakenOnceOpened : public ::testing::TestWithParam<NameTakenCase> {};

TEST_P(InputNameTakenOnceOpened, KeepsBothFiles) {
  const NameTakenCase& c = GetParam();
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace to hold the run";
  TempDir dir, logs;
  const Bytes original = randomBytes(5000, 41);
  const std::string read = c.link ? "read.bin" : "s.txt";
  writeFile(dir / read, original);
  if (c.link) fs::create_symlink("read.bin", dir / "s.txt");
  const pid_t tracer = startTraced({"-f", "-o", logs / "trace", "-P", dir / read, "-e", "trace=newfstatat", "-e",
                                    "inject=newfstatat:signal=SIGSTOP:when=1"},
                                   {"-e", "-m", "-s", kKey, "s.txt"}, dir.path(), logs / "err");
  const pid_t held = stoppedIn(logs.path() / "trace", tracer);
  if (held > 0) {
    writeText(dir / "new.bin", "a newcomer");
    if (c.link) {
      fs::create_symlink("new.bin", dir / "turned");
      fs::rename(dir / "turned", dir / "s.txt");
    } else {
      fs::rename(dir / "s.txt", dir / "read.bin");
      fs::rename(dir / "new.bin", dir / "s.txt");
    }
    ::kill(held, SIGCONT);
  }
  int status = 0;
  if (held > 0) ::waitpid(tracer, &status, 0);
  ASSERT_GT(held, 0) << "the run was not held at its input's status";
  const std::string err = readText(logs / "err");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
  EXPECT_EQ(readFile(dir / "read.bin"), original);
  EXPECT_EQ(readText(dir / "s.txt"), "a newcomer");
  if (fileExists(dir / "s.QEB")) {
    const RunResult back = runQeb(dir.path().string(), {"-d", "-m", kKey, "-oback.bin", "s.QEB"});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(readFile(dir / "back.bin"), original);
  }
}

INSTANTIATE_TEST_SUITE_P(Swaps, InputNameTakenOnceOpened,
                         ::testing::Values(NameTakenCase{"MovedAway", false}, NameTakenCase{"LinkTurned", true}),
                         [](const auto& testInfo) { return testInfo.param.label; });

}  // namespace
}  // namespace qeb::test
