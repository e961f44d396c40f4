// Faults from outside through the built qeb: a file system that refuses a
// write part way (a file-size limit), and signals during a pass and at the
// key prompt. Nothing partial is left, the input and any earlier output
// keep their names, and the terminal is as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "driver/messages.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/strace.hpp"
#include "support/tree.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-kfault key";

// What the directory must hold afterwards, name by name; nothing else may
// have appeared.
using Expected = std::map<std::string, Bytes>;

void expectHolds(const fs::path& dir, const Expected& expected) {
  const Tree tree = snapshotTree(dir);
  for (const auto& [name, bytes] : expected) {
    auto it = tree.find(name);
    ASSERT_TRUE(it != tree.end()) << name << " is missing";
    EXPECT_TRUE(it->second.bytes == bytes) << name << " changed";
  }
  for (const auto& [name, entry] : tree) EXPECT_TRUE(expected.contains(name)) << name << " was left behind";
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A run of many -s files under a low limit of open files: the waiting
// sources hold handles, and their group goes early enough to leave the
// next file room. Whatever the limit, no source goes without its output,
// and a handle that cannot be had is told as such.
TEST(OpenFilesLimit, ManySourcesGoWithTheirOutputsUnderAnyLimit) {
  for (const rlim_t limit : {rlim_t{24}, rlim_t{128}, rlim_t{132}}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    TempDir dir;
    std::vector<std::string> args{"-e", "-m", "-s", kKey};
    for (int i = 0; i < 40; ++i) {
      writeText(dir / ("f" + std::to_string(i) + ".txt"), "file " + std::to_string(i));
      args.push_back("f" + std::to_string(i) + ".txt");
    }
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.args = args;
    spec.openFilesLimit = limit;
    const RunResult r = runQeb(spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (int i = 0; i < 40; ++i) {
      const std::string name = "f" + std::to_string(i);
      EXPECT_FALSE(fileExists(dir / (name + ".txt"))) << name;
      ASSERT_EQ(runQeb(dir.path().string(), {"-d", "-m", kKey, "-o" + name + ".back", name + ".QEB"}).exitCode, 0);
      EXPECT_EQ(readText(dir / (name + ".back")), "file " + std::to_string(i));
    }
  }
}

TEST(OpenFilesLimit, AHandleThatCannotBeHadKeepsTheSourceWithItsOwnReason) {
  bool toldAsSuch = false;
  for (rlim_t limit = 5; limit <= 16; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeText(dir / name, name);
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.args = {"-e", "-m", "-s1", kKey, "a.txt", "b.txt", "c.txt"};
    spec.openFilesLimit = limit;
    const RunResult r = runQeb(spec);
    EXPECT_EQ(r.signal, 0);
    EXPECT_LE(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.find("is no longer the file that was read"), std::string::npos) << r.err;
    if (r.err.find("could not be held open until its output is on the disk") != std::string::npos) toldAsSuch = true;
    for (const char* name : {"a", "b", "c"}) {
      const std::string source = std::string(name) + ".txt";
      if (fileExists(dir / source)) {
        EXPECT_EQ(readText(dir / source), source) << "a kept source is as it was";
        continue;
      }
      ASSERT_EQ(runQeb(dir.path().string(), {"-d", "-m", kKey, "-oback", std::string(name) + ".QEB"}).exitCode, 0);
      EXPECT_EQ(readText(dir / "back"), source) << "a source gone has its output";
    }
  }
  EXPECT_TRUE(toldAsSuch) << "no limit in the range was short of a handle at the joining";
}

struct WriteFailureCase {
  std::string label;
  std::vector<std::string> options;  // mode and form
  std::string input;                 // made by setUp
  std::string existingOutput;        // a file already under the output name, or ""
  rlim_t limit;
  int exitCode;
  std::string message;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.label; }

// Each fault with the pass on the calling thread alone and on eight
// threads (the hidden switch makes even a small file take them).
constexpr const char* kPassThreads[] = {"1", "8"};

std::string withThreads(const std::string& label, const char* threads) {
  return label + "_" + threads + (std::string(threads) == "1" ? "Thread" : "Threads");
}

class WriteFailure : public ::testing::TestWithParam<std::tuple<WriteFailureCase, const char*>> {};

TEST_P(WriteFailure, LeavesNoOutputAndKeepsInputAndEarlierOutput) {
  const auto& [c, threads] = GetParam();
  TempDir dir;
  const Bytes plain = randomBytes(200000, 31);
  Expected expected;
  if (c.options[0] == "-e") {
    writeFile(dir / c.input, plain);
  } else {
    // The container (or headerless ciphertext) is made without a limit.
    writeFile(dir / "source.bin", plain);
    std::vector<std::string> args{"-e", "-m", kKey, "-o" + c.input};
    args.insert(args.end(), c.options.begin() + 1, c.options.end());
    args.push_back("source.bin");
    ASSERT_EQ(runQeb(dir.path().string(), args).exitCode, 0);
    fs::remove(dir.path() / "source.bin");
  }
  expected[c.input] = readFile(dir / c.input);
  if (!c.existingOutput.empty()) writeText(dir / c.existingOutput, "an earlier version");

  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = c.options;
  spec.args.insert(spec.args.end(), {"-m", "-s1", kKey, c.input});
  spec.fileSizeLimit = c.limit;
  spec.environment = {{"QEB_THREADS", threads}};
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.signal, 0) << "SIGXFSZ is ignored: the write fails instead";
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // The earlier version keeps its name: no backup is made for an output
  // that is never published.
  if (!c.existingOutput.empty()) expected[c.existingOutput] = toBytes("an earlier version");
  expectHolds(dir.path(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WriteFailure,
    ::testing::Combine(
        ::testing::Values(
            WriteFailureCase{"EncryptPartWay", {"-e"}, "plain.txt", "plain.QEB", 50000, 3, "writing failed"},
            WriteFailureCase{"EncryptHeaderless", {"-e", "-n-"}, "plain.txt", "", 20480, 3, "writing failed"},
            WriteFailureCase{"EncryptLastChunk", {"-e", "-a7", "-c2"}, "plain.txt", "", 199990, 3, "writing failed"},
            WriteFailureCase{"EncryptNoRoomForTheHeader", {"-e"}, "plain.txt", "plain.QEB", 20, 2, "cannot be created"},
            WriteFailureCase{"DecryptPartWay", {"-d"}, "c.QEB", "SOURCE.BIN", 100000, 3, "writing failed"},
            WriteFailureCase{"DecryptHeaderless", {"-d", "-n-"}, "c.raw", "", 8, 3, "writing failed"}),
        ::testing::ValuesIn(kPassThreads)),
    [](const auto& testInfo) { return withThreads(std::get<0>(testInfo.param).label, std::get<1>(testInfo.param)); });

TEST(WriteFailure, FileSizeSignalDoesNotCutTheRunShort) {
  // A shell's "ulimit -f" leaves SIGXFSZ at its default, which would end
  // the run in the middle of a write with the partial output in place.
  TempDir dir;
  writeFile(dir / "plain.txt", randomBytes(100000, 35));
  const Expected expected{{"plain.txt", readFile(dir / "plain.txt")}};
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-e", "-m", kKey, "plain.txt"};
  spec.fileSizeLimit = 30000;
  spec.ignoreFileSizeSignal = false;
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("writing failed"), std::string::npos) << r.err;
  expectHolds(dir.path(), expected);
}

// Shown as it goes (no -m), a file whose output cannot take even its
// header is told before its listing or progress: nothing of it is shown.
TEST(WriteFailure, NoRoomForTheHeaderIsToldBeforeTheFileIsShown) {
  TempDir dir;
  writeFile(dir / "plain.txt", randomBytes(5000, 37));
  for (const std::optional<rlim_t> limit : {std::optional<rlim_t>(), std::optional<rlim_t>(20)}) {
    SCOPED_TRACE(limit ? "no room for the header" : "room");
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.args = {"-e", kKey, "-oplain.QEB", "plain.txt"};
    spec.fileSizeLimit = limit;
    RunResult r = runQeb(spec);
    EXPECT_EQ(r.exitCode, limit ? 2 : 0) << r.err;
    EXPECT_EQ(r.err.find("cannot be created") != std::string::npos, limit.has_value()) << r.err;
    EXPECT_EQ(r.out.find("PLAIN.TXT") != std::string::npos, !limit) << r.out;
    fs::remove(dir / "plain.QEB");
  }
}

TEST(MissingOutputDirectory, EndsTheRunWithExitCodeTwo) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", kKey, "a.txt"}).exitCode, 0);
  const Expected expected{{"a.txt", toBytes("alpha")}, {"a.QEB", readFile(dir / "a.QEB")}};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-e", "-m", "-s", kKey, "-onowhere/", "a.txt"},
        std::vector<std::string>{"-d", "-m", "-s", kKey, "-onowhere/", "a.QEB"},
        std::vector<std::string>{"-d", "-m", "-s", "-n-", kKey, "-onowhere/x", "a.QEB"}}) {
    RunResult r = runQeb(dir.path().string(), args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot be created"), std::string::npos) << r.err;
    expectHolds(dir.path(), expected);
  }
}

TEST(DirectoryAsInput, HeaderlessDecryptionRemovesTheOutputAndKeepsTheSource) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  for (const char* threads : kPassThreads)
    for (const char* disposal : {"-s", "-s1"}) {
      SCOPED_TRACE(std::string("QEB_THREADS=") + threads);
      RunSpec spec;
      spec.directory = dir.path().string();
      spec.args = {"-d", "-n-", "-m", kKey, disposal, "folder"};
      spec.environment = {{"QEB_THREADS", threads}};
      spec.environment.push_back(noLeakCheck());
      RunResult r = runQeb(spec);
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.err.find("folder: cannot be read (Is a directory); passed over"), std::string::npos) << r.err;
      EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
      EXPECT_FALSE(fileExists(dir / "folder.OUT")) << "no partial output";
    }
}

// A read that fails in the middle of the input, made by strace's fault
// injection on the input's own reads: the pass ends at that transfer with
// the marks of the transfers written before it, whatever its threads, and
// leaves no output and the source in place.
struct ReadFailureCase {
  std::string label;
  std::vector<std::string> options;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.label; }

class ReadFailure : public ::testing::TestWithParam<ReadFailureCase> {};

TEST_P(ReadFailure, EndsAtTheFailedTransferAloneOrThreaded) {
  const ReadFailureCase& c = GetParam();
  const std::string& strace = kStrace;
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace to inject the failure";
  TempDir dir;
  writeFile(dir / "source.bin", cheapBytes(5000000, 41));
  std::string input = "source.bin";
  if (c.options[0] == "-d") {
    ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-n-", kKey, "-a7", "-c2", "-oin.QEB", "source.bin"}).exitCode,
              0);
    fs::remove(dir.path() / "source.bin");
    input = "in.QEB";
  }
  const Expected expected{{input, readFile(dir / input)}};
  std::optional<RunResult> alone;
  for (const char* threads : kPassThreads) {
    SCOPED_TRACE(std::string("QEB_THREADS=") + threads);
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.program = strace;
    // The third read of the input fails (strace counts each thread's reads,
    // so the inputs are headerless: all their reads are the pass's).
    spec.args = {"-o",      "/dev/null", "-f", "-P", input, "-e", "trace=read", "-e", "inject=read:error=EIO:when=3",
                 QEB_BINARY};
    spec.args.insert(spec.args.end(), c.options.begin(), c.options.end());
    spec.args.insert(spec.args.end(), {"-s1", kKey, input});
    spec.environment = {{"QEB_THREADS", threads}};
    spec.environment.push_back(noLeakCheck());
    RunResult r = runQeb(spec);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(input + ": could not be read to its end; the partial output was removed"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("*****"), std::string::npos) << "the pass was under way: " << r.err;
    expectHolds(dir.path(), expected);
    if (!alone) alone = r;
    EXPECT_EQ(r.err, alone->err) << "the same marks and messages as the pass alone";
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadFailure,
                         ::testing::Values(ReadFailureCase{"Encrypt", {"-e", "-a7", "-c1"}},
                                           ReadFailureCase{"EncryptChained", {"-e", "-a1", "-c2"}},
                                           ReadFailureCase{"DecryptChained", {"-d", "-n-", "-a7", "-c2"}}),
                         [](const auto& testInfo) { return testInfo.param.label; });

// The same failure on a FIFO fed by a writer in odd-sized pieces: an input
// of unknown size, read ahead of the pass's threads for its first transfer
// and then on them. The pass ends as a failed read, the partial output is
// removed, and whatever the threads the same is said.
TEST(PipeReadFailure, EndsThePassAndRemovesTheOutput) {
  const std::string& strace = kStrace;
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace to inject the failure";
  TempDir dir;
  writeFile(dir / "source.bin", cheapBytes(5000000, 44));
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-n-", kKey, "-c2", "-oin.QEB", "source.bin"}).exitCode, 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const Expected expected{
      {"source.bin", readFile(dir / "source.bin")}, {"in.QEB", readFile(dir / "in.QEB")}, {"fifo", {}}};
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-e", "-c1", "-oout.QEB"}, std::vector<std::string>{"-d", "-n-", "-c2", "-oout"}}) {
    const std::string source = options[0] == "-e" ? "source.bin" : "in.QEB";
    for (const char* threads : kPassThreads) {
      SCOPED_TRACE(options[0] + std::string(" QEB_THREADS=") + threads);
      std::string command = "dd if=" + source + " bs=7777 status=none > fifo & exec " + strace +
                            " -o /dev/null -f -P fifo -e trace=read -e inject=read:error=EIO:when=3 '" + QEB_BINARY +
                            "' -m '" + kKey + "'";
      for (const std::string& word : options) command += " " + word;
      RunSpec spec;
      spec.directory = dir.path().string();
      spec.program = "/bin/sh";
      spec.args = {"-c", command + " fifo"};
      spec.environment = {{"QEB_THREADS", threads}};
      spec.environment.push_back(noLeakCheck());
      const RunResult r = runQeb(spec);
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.err.find("fifo: could not be read to its end; the partial output was removed"), std::string::npos)
          << r.err;
      expectHolds(dir.path(), expected);
    }
  }
}

// The same failure into standard output: what was read has gone out by
// then, and the message says so rather than that the output was removed.
TEST(StreamReadFailure, TellsWhatHadGoneOut) {
  const std::string& strace = kStrace;
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace to inject the failure";
  const MessageTable messages = builtInMessages();
  struct Case {
    std::vector<std::string> options;
    const char* failingRead;  // which read of the input fails
    bool wentOut;             // something had gone out when it failed
  };
  // Encrypting into a stream reads the input once ahead of the pass for
  // its check record (six reads of this file, the last at its end): a
  // failure there sends nothing; one in the pass's own reading comes after
  // the header. The reads are counted per thread: the pass on the calling
  // thread alone counts on from those ahead of it.
  for (const Case& c : {Case{{"-e", "-a7", "-c1"}, "8", true}, Case{{"-e", "-a7", "-c1"}, "3", false},
                        Case{{"-d", "-n-", "-a7", "-c2"}, "3", true}}) {
    const std::vector<std::string>& options = c.options;
    SCOPED_TRACE(options[0] + " read " + c.failingRead);
    TempDir dir;
    writeFile(dir / "source.bin", cheapBytes(5000000, 43));
    std::string input = "source.bin";
    if (options[0] == "-d") {
      ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-n-", kKey, "-a7", "-c2", "-oin.QEB", "source.bin"}).exitCode,
                0);
      fs::remove(dir.path() / "source.bin");
      input = "in.QEB";
    }
    const Expected expected{{input, readFile(dir / input)}};
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.program = strace;
    spec.args = {"-o",         "/dev/null", "-f",
                 "-P",         input,       "-e",
                 "trace=read", "-e",        std::string("inject=read:error=EIO:when=") + c.failingRead,
                 QEB_BINARY,   "-m",        "-s",
                 kKey,         "-o-"};
    spec.args.insert(spec.args.end(), options.begin(), options.end());
    spec.args.push_back(input);
    spec.environment.push_back(noLeakCheck());
    spec.environment.push_back({"QEB_THREADS", "1"});
    RunResult r = runQeb(spec);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    if (c.wentOut) {
      EXPECT_NE(r.err.find(noticeLine(messages, kSlotInputReadFailedStreamed, input, "standard output")),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_NE(r.err.find(input + ": cannot be read"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out.empty(), !c.wentOut) << "what was read went out, and only that";
    expectHolds(dir.path(), expected);
  }
}

// The output's permissions or stored time refused by the system: the file
// is done, but the run says what it lacks rather than keeping quiet.
struct AttributeFailureCase {
  std::string label;
  std::string call;  // the system call made to fail
  bool decrypt;
  std::string notice;
};

void PrintTo(const AttributeFailureCase& c, std::ostream* os) { *os << c.label; }

class AttributeFailure : public ::testing::TestWithParam<AttributeFailureCase> {};

TEST_P(AttributeFailure, IsToldAndTheOutputStays) {
  const AttributeFailureCase& c = GetParam();
  const std::string& strace = kStrace;
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace to inject the failure";
  TempDir dir;
  writeText(dir / "note.txt", "a note");
  fs::permissions(dir.path() / "note.txt", fs::perms(0644));
  std::string input = "note.txt";
  std::string output = "note.QEB";
  if (c.decrypt) {
    ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", kKey, "note.txt"}).exitCode, 0);
    fs::remove(dir.path() / "note.txt");
    input = "note.QEB";
    output = "note.txt";
  }
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = strace;
  spec.args = {"-o",
               "/dev/null",
               "-f",
               "-e",
               "trace=" + c.call,
               "-e",
               "inject=" + c.call + ":error=EPERM",
               QEB_BINARY,
               c.decrypt ? "-d" : "-e",
               "-m",
               kKey,
               input};
  spec.environment = {noLeakCheck()};
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find(output + ": " + c.notice + " (Operation not permitted)"), std::string::npos) << r.err;
  EXPECT_TRUE(fileExists(dir / output));
}

INSTANTIATE_TEST_SUITE_P(Outputs, AttributeFailure,
                         ::testing::Values(AttributeFailureCase{"Permissions", "fchmod", false,
                                                                "could not be given its source's permissions"},
                                           AttributeFailureCase{"StoredTime", "utimensat", true,
                                                                "could not be given its stored time"}),
                         [](const auto& testInfo) { return testInfo.param.label; });

// Interruptions during a pass. The pass is long enough (all three ciphers
// in CBC over 32 MiB) that it is still running when the signal, sent as
// soon as the first progress mark shows, arrives; a pass that ended first
// shows its closing line and fails the test rather than passing it.
struct InterruptCase {
  std::string label;
  int signal;
  enum Form { encrypt, decrypt, inPlace } form;
  bool withoutHardLinks = false;  // a file system where no link can be made
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.label; }

class Interrupted : public ::testing::TestWithParam<std::tuple<InterruptCase, const char*>> {};

constexpr std::size_t kLargeSize = 32u << 20;

Bytes largeContent(std::uint8_t seed) { return cheapBytes(kLargeSize, seed); }

// A container that takes long to decrypt: the header of a real one with
// all three ciphers, a large size and a large body of random bytes.
Bytes slowContainer(const TempDir& dir) {
  writeText(dir / "seed.txt", "seed");
  EXPECT_EQ(runQeb(dir.path().string(), {"-e", "-m", kKey, "-a7", "-c2", "seed.txt"}).exitCode, 0);
  Bytes file = readFile(dir / "seed.QEB");
  fs::remove(dir.path() / "seed.txt");
  fs::remove(dir.path() / "seed.QEB");
  file.resize(26 + file[25]);
  const auto size = static_cast<std::uint32_t>(kLargeSize);
  for (int i = 0; i < 4; ++i) file[13 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  const Bytes body = largeContent(33);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST_P(Interrupted, RemovesThePartialOutputKeepsTheInputAndEndsBySignal) {
  const auto& [c, threads] = GetParam();
  TempDir dir;
  std::string input;
  std::vector<std::string> args;
  switch (c.form) {
    case InterruptCase::encrypt:
      input = "large.bin";
      writeFile(dir / input, largeContent(32));
      args = {"-e", "-a7", "-c2", kKey, input};
      break;
    case InterruptCase::inPlace:
      input = "X.QEB";  // its own output name: set aside as X.$$$ first
      writeFile(dir / input, largeContent(32));
      args = {"-e", "-a7", "-c2", kKey, input};
      break;
    case InterruptCase::decrypt:
      input = "large.QEB";
      writeFile(dir / input, slowContainer(dir));
      args = {"-d", kKey, input};
      break;
  }
  const Expected expected{{input, readFile(dir / input)}};

  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = args;
  // -s1 asks for the source to go, but only after a pass that completes.
  spec.args.insert(spec.args.begin() + 1, "-s1");
  spec.environment = {{"QEB_THREADS", threads}};
  if (c.withoutHardLinks) {
    spec.environment.push_back({"LD_PRELOAD", QEB_NO_HARD_LINKS});
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    spec.environment.push_back({"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"});
  }
  PtySession session(spec);
  const termios before = session.initialSettings();
  // The pass is under way once its progress shows: on a terminal a file
  // this large shows one line, not marks.
  ASSERT_TRUE(session.waitFor("crypting -->  ", 60000)) << session.transcript();
  session.signal(c.signal);
  RunResult r = session.finish(60000);
  EXPECT_EQ(r.signal, c.signal) << "ended by the signal it got; " << r.out;
  EXPECT_EQ(r.out.find("ok !!!"), std::string::npos) << "the pass was meant to be cut short";
  const termios after = session.settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  expectHolds(dir.path(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    ::testing::Combine(::testing::Values(InterruptCase{"InterruptWhileEncrypting", SIGINT, InterruptCase::encrypt},
                                         InterruptCase{"TerminateWhileEncrypting", SIGTERM, InterruptCase::encrypt},
                                         InterruptCase{"InterruptWhileDecrypting", SIGINT, InterruptCase::decrypt},
                                         InterruptCase{"TerminateWhileDecrypting", SIGTERM, InterruptCase::decrypt},
                                         InterruptCase{"HangUpWhileDecrypting", SIGHUP, InterruptCase::decrypt},
                                         InterruptCase{"InterruptInPlace", SIGINT, InterruptCase::inPlace},
                                         InterruptCase{"TerminateInPlace", SIGTERM, InterruptCase::inPlace},
                                         InterruptCase{"TerminateInPlaceWithoutHardLinks", SIGTERM,
                                                       InterruptCase::inPlace, true}),
                       ::testing::ValuesIn(kPassThreads)),
    [](const auto& testInfo) { return withThreads(std::get<0>(testInfo.param).label, std::get<1>(testInfo.param)); });

class SignalAtThePrompt : public ::testing::TestWithParam<int> {};

TEST_P(SignalAtThePrompt, RestoresEchoAndEndsBySignal) {
  const int sig = GetParam();
  TempDir dir;
  writeText(dir / "note.txt", "a note");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-e", "-m", "note.txt"};
  PtySession session(spec);
  const termios before = session.initialSettings();
  ASSERT_TRUE(session.waitFor("Key: ")) << session.transcript();
  ASSERT_EQ(session.settings().c_lflag & ECHO, 0u) << "the prompt reads without echo";
  session.send("half a ke");
  session.signal(sig);
  RunResult r = session.finish();
  EXPECT_EQ(r.signal, sig);
  const termios after = session.settings();
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo not restored";
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(r.out.find("half a ke"), std::string::npos) << r.out;
  expectHolds(dir.path(), {{"note.txt", toBytes("a note")}});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtThePrompt, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& testInfo) { return std::string(sigabbrev_np(testInfo.param)); });

// A signal whose default action writes a core, at the key prompt: even
// when the caller allows cores, none is written (it would hold the key).
class CoreDumpingSignal : public ::testing::TestWithParam<int> {};

TEST_P(CoreDumpingSignal, WritesNoCore) {
  const int sig = GetParam();
  TempDir dir;
  writeText(dir / "note.txt", "a note");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-e", "-m", "note.txt"};
  spec.coreSizeLimit = RLIM_INFINITY;
  PtySession session(spec);
  ASSERT_TRUE(session.waitFor("Key: ")) << session.transcript();
  session.send("typed key text");
  session.signal(sig);
  RunResult r = session.finish();
  EXPECT_EQ(r.signal, sig);
  EXPECT_FALSE(r.coreDumped);
  EXPECT_NE(session.settings().c_lflag & ECHO, 0u) << "echo not restored";
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("core", 0), std::string::npos) << entry.path();
}

// (Not SIGSEGV, SIGBUS or SIGFPE: under AddressSanitizer its own handler
// takes those and ends the run by SIGABRT.)
INSTANTIATE_TEST_SUITE_P(Signals, CoreDumpingSignal, ::testing::Values(SIGQUIT, SIGABRT, SIGILL),
                         [](const auto& testInfo) { return std::string(sigabbrev_np(testInfo.param)); });

}  // namespace
}  // namespace qeb::test
