// Faults from outside through the built qeb: a file system that refuses a
// write part way (a file-size limit), and signals during a pass and at the
// key prompt. Nothing partial is left, the input and any backup survive,
// and the terminal is as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "support/files.hpp"
#include "support/run_qeb.hpp"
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
  for (const auto& [name, entry] : tree)
    EXPECT_TRUE(expected.contains(name)) << name << " was left behind";
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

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

class WriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailure, LeavesNoOutputAndKeepsInputAndBackup) {
  const WriteFailureCase& c = GetParam();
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
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.signal, 0) << "SIGXFSZ is ignored: the write fails instead";
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // The earlier version was moved aside as the backup and stays there.
  if (!c.existingOutput.empty()) {
    const std::string backup = fs::path(c.existingOutput).stem().string() + ".OLD";
    expected[backup] = toBytes("an earlier version");
  }
  expectHolds(dir.path(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WriteFailure,
    ::testing::Values(
        WriteFailureCase{"EncryptPartWay", {"-e"}, "plain.txt", "plain.QEB", 50000, 3, "writing failed"},
        WriteFailureCase{"EncryptHeaderless", {"-e", "-n-"}, "plain.txt", "", 20480, 3, "writing failed"},
        WriteFailureCase{"EncryptLastChunk", {"-e", "-a7", "-c2"}, "plain.txt", "", 199990, 3, "writing failed"},
        WriteFailureCase{"EncryptNoRoomForTheHeader", {"-e"}, "plain.txt", "plain.QEB", 20, 2, "cannot be created"},
        WriteFailureCase{"DecryptPartWay", {"-d"}, "c.QEB", "SOURCE.BIN", 100000, 3, "writing failed"},
        WriteFailureCase{"DecryptHeaderless", {"-d", "-n-"}, "c.raw", "", 8, 3, "writing failed"}),
    [](const auto& testInfo) { return testInfo.param.label; });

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
  for (const char* disposal : {"-s", "-s1"}) {
    RunResult r = runQeb(dir.path().string(), {"-d", "-n-", "-m", kKey, disposal, "folder"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("folder: cannot be read (Is a directory); passed over"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_FALSE(fileExists(dir / "folder.OUT")) << "no partial output";
  }
}

// Interruptions during a pass. The pass is long enough (all three ciphers
// in CBC over 32 MiB) that it is still running when the signal, sent as
// soon as the first progress mark shows, arrives; a pass that ended first
// shows its closing line and fails the test rather than passing it.
struct InterruptCase {
  std::string label;
  int signal;
  enum Form { encrypt, decrypt, inPlace } form;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.label; }

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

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
  const InterruptCase& c = GetParam();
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
  PtySession session(spec);
  const termios before = session.settings();
  ASSERT_TRUE(session.waitFor("*", 60000)) << session.transcript();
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
    ::testing::Values(InterruptCase{"InterruptWhileEncrypting", SIGINT, InterruptCase::encrypt},
                      InterruptCase{"TerminateWhileEncrypting", SIGTERM, InterruptCase::encrypt},
                      InterruptCase{"InterruptWhileDecrypting", SIGINT, InterruptCase::decrypt},
                      InterruptCase{"TerminateWhileDecrypting", SIGTERM, InterruptCase::decrypt},
                      InterruptCase{"HangUpWhileDecrypting", SIGHUP, InterruptCase::decrypt},
                      InterruptCase{"InterruptInPlace", SIGINT, InterruptCase::inPlace},
                      InterruptCase{"TerminateInPlace", SIGTERM, InterruptCase::inPlace}),
    [](const auto& testInfo) { return testInfo.param.label; });

class SignalAtThePrompt : public ::testing::TestWithParam<int> {};

TEST_P(SignalAtThePrompt, RestoresEchoAndEndsBySignal) {
  const int sig = GetParam();
  TempDir dir;
  writeText(dir / "note.txt", "a note");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-e", "-m", "note.txt"};
  PtySession session(spec);
  const termios before = session.settings();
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
