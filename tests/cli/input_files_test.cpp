// Key files, list files and the configuration file as the built qeb meets
// them: ones that never end (devices, FIFOs), ones that are empty or too
// large, ones that cannot be read, and texts as editors save them (a UTF-8
// byte-order mark, UTF-16). A regression must fail, never hang: every run
// has a short timeout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "container/key.hpp"
#include "driver/config.hpp"
#include "driver/messages.hpp"
#include "support/background.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

constexpr int kShortTimeoutMs = 20000;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string messageLead(MessageCode code) {
  const std::string text = messageText(builtInMessages(), code);
  return text.substr(0, text.find('%'));
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

RunResult runIn(const TempDir& dir, std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = std::move(args);
  spec.input = std::move(input);
  spec.timeoutMs = kShortTimeoutMs;
  return runQeb(spec);
}

// ---------------------------------------------------------------------------
// Key files

// A shell command run in the directory, for pipes the shell makes.
RunResult shellIn(const TempDir& dir, const std::string& shellProgram, const std::string& command) {
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = shellProgram;
  spec.args = {"-c", command};
  spec.timeoutMs = kShortTimeoutMs;
  return runQeb(spec);
}

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Whether the container opens under the key in the regular file `keyFile`.
void expectOpensWith(const TempDir& dir, const std::string& container, const std::string& keyFile,
                     const std::string& plain) {
  fs::remove(dir / "back");
  RunResult r = runIn(dir, {"-d", "-m", "-k#" + keyFile, "-oback", container});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "back"), plain);
}

// A key file may be a pipe: read once to its end, as a regular file of
// the same bytes would be, however the shell hands it over.
TEST(KeyFile, APipeGivesTheKeyOfItsBytes) {
  TempDir dir;
  writeText(dir / "s.txt", "source");
  writeFile(dir / "k.bin", randomBytes(40000, 7));  // more than one read's worth
  const std::string q = quoted(QEB_BINARY);
  struct Case {
    const char* name;
    const char* shell;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"ProcessSubstitution", "/bin/bash", q + " -e -m '-k#'<(cat k.bin) -oout.QEB s.txt"},
      {"DescriptorThree", "/bin/sh", "cat k.bin | " + q + " -e -m -k#/dev/fd/3 -oout.QEB s.txt 3<&0 </dev/null"},
      {"StandardInput", "/bin/sh", "cat k.bin | " + q + " -e -m -k#/dev/stdin -oout.QEB s.txt"},
      // The command line is applied twice around the option line: still
      // the pipe is read once.
      {"StandardInputInTheVariable", "/bin/sh", "cat k.bin | QEB='-k#/dev/stdin' " + q + " -e -m -oout.QEB s.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "out.QEB");
    RunResult r = shellIn(dir, c.shell, c.command);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectOpensWith(dir, "out.QEB", "k.bin", "source");
  }
}

// With an option line in force the command line is applied twice; a pipe
// named by its -k is read once all the same.
TEST(KeyFile, APipeIsReadOnceWithAnOptionLine) {
  TempDir home, dir;
  const std::string program = home / "qeb";
  fs::copy_file(QEB_BINARY, program);
  writeText(home / "qeb.cfg", "[OPTION]\nOpt0=-a5 -c2\n");
  writeText(dir / "s.txt", "source");
  writeFile(dir / "k.bin", randomBytes(100, 8));
  RunResult r = shellIn(dir, "/bin/sh", "cat k.bin | " + quoted(program) + " -e -m -k#/dev/stdin -oout.QEB s.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir / "out.QEB").at(8), 5);  // the option line was applied
  expectOpensWith(dir, "out.QEB", "k.bin", "source");
}

// A FIFO whose writer is there is read until that writer closes it, also
// when its data comes in parts: an empty moment is no end.
TEST(KeyFile, AFifoIsReadUntilItsWriterCloses) {
  TempDir dir;
  writeText(dir / "s.txt", "source");
  const std::string first = "first part of the key, ", second = "and the second";
  writeText(dir / "k.bin", first + second);
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Reading and writing: the open waits for no one, and holds the FIFO open
  // for writing.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  Background qeb({QEB_BINARY, "-e", "-m", "-k#fifo", "-oout.QEB", "s.txt"}, dir.path().string());
  // Once the first part is taken, qeb has found the FIFO empty or will.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int held = static_cast<int>(first.size());
  while (held > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(::ioctl(writer, FIONREAD, &held), 0);
  }
  ASSERT_EQ(held, 0) << "the key file was never read";
  ASSERT_EQ(::write(writer, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  ::close(writer);
  ASSERT_EQ(qeb.wait(), 0);
  expectOpensWith(dir, "out.QEB", "k.bin", "source");
}

// What a key file can be that gives no key: the run ends before any file,
// never waits, writes nothing, and the source stays.
TEST(KeyFile, StreamsThatGiveNoKeyEndTheRunAtOnce) {
  TempDir dir;
  writeText(dir / "s.txt", "source");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer ever comes
  const std::string q = quoted(QEB_BINARY);
  const std::string bound = std::to_string(kKeyFileBytesMax);
  struct Case {
    const char* name;
    std::string command;
    int exitCode;
    std::vector<std::string> said;  // parts of the message
  };
  const std::string tooLarge = "larger than " + bound + " bytes";
  const std::string empty = "the key file is empty";
  const std::vector<Case> cases = {
      // A device that never ends reaches the bound.
      {"Zero",
       q + " -e -m -s -k#/dev/zero s.txt",
       exitStatusOf(kMsgReadFailed),
       {"/dev/zero: " + messageLead(kMsgReadFailed), tooLarge}},
      {"Urandom",
       q + " -e -m -s -k#/dev/urandom s.txt",
       exitStatusOf(kMsgReadFailed),
       {"/dev/urandom: " + messageLead(kMsgReadFailed), tooLarge}},
      // A FIFO without a writer is an empty key file: no key to encrypt with.
      {"FifoWithoutWriter", q + " -e -m -s -k#fifo s.txt", exitStatusOf(kMsgEmptyKey), {empty}},
      {"NullDevice", q + " -e -m -s -k#/dev/null s.txt", exitStatusOf(kMsgEmptyKey), {empty}},
      // Standard input that carries the run's input is the data, no key.
      {"StandardInputCarryingTheInput",
       "cat s.txt | " + q + " -e -m -k#/dev/stdin -oout.QEB /dev/stdin",
       exitStatusOf(kMsgNoKeyFile),
       {"/dev/stdin: " + messageLead(kMsgNoKeyFile), "it is standard input, which carries an input of this run"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = shellIn(dir, "/bin/sh", c.command);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const std::string& part : c.said) EXPECT_TRUE(contains(r.err, part)) << part << "\n" << r.err;
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"fifo", "s.txt"}));
    EXPECT_EQ(readText(dir / "s.txt"), "source");
  }
}

// A FIFO without a writer decrypts as an empty key file does: sixteen zero
// bytes, so that such a container opens.
TEST(KeyFile, AFifoWithoutWriterDecryptsAsAnEmptyKeyFile) {
  TempDir dir;
  writeText(dir / "s.txt", "source");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(runIn(dir, {"-e", "-m", "-k=" + std::string(32, '0'), "s.txt"}).exitCode, 0);
  RunResult r = runIn(dir, {"-d", "-m", "-k#fifo", "-oback", "s.QEB"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "back"), "source");
}

// A pipe is held to the bound of a regular key file: up to it the key is
// taken; one byte more is refused, and nothing after that byte is read.
TEST(KeyFile, APipeIsHeldToTheBound) {
  TempDir dir;
  writeText(dir / "s.txt", "source");
  const std::string q = quoted(QEB_BINARY);
  struct Case {
    const char* name;
    std::uint64_t bytes;
    int exitCode;
  };
  constexpr std::uint64_t kBeyond = 5000;
  for (const Case& c : {Case{"AtTheBound", kKeyFileBytesMax, 0},
                        Case{"BeyondIt", kKeyFileBytesMax + 1 + kBeyond, exitStatusOf(kMsgReadFailed)}}) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "out.QEB");
    // What qeb leaves of standard input, the next command reads.
    RunResult r = shellIn(dir, "/bin/sh",
                          "head -c " + std::to_string(c.bytes) + " /dev/zero | { " + q +
                              " -e -m -k#/dev/stdin -oout.QEB s.txt; echo $? > code; wc -c > rest; }");
    EXPECT_EQ(std::stoi(readText(dir / "code")), c.exitCode) << r.err;
    EXPECT_EQ(std::stoull(readText(dir / "rest")), c.exitCode == 0 ? 0 : kBeyond) << r.err;
    EXPECT_EQ(fileExists(dir / "out.QEB"), c.exitCode == 0);
  }
}

TEST(KeyFile, EmptyOneEncryptsNothingButStillDecrypts) {
  TempDir dir;
  writeText(dir / "s.txt", "source");
  writeText(dir / "empty.key", "");
  RunResult r = runIn(dir, {"-e", "-m", "-s", "-k#empty.key", "s.txt"});
  EXPECT_EQ(r.exitCode, exitStatusOf(kMsgEmptyKey)) << r.err;
  EXPECT_TRUE(contains(r.err, "the key file is empty")) << r.err;
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"empty.key", "s.txt"}));

  // The same through the key prompt.
  r = runIn(dir, {"-e", "-m", "s.txt"}, "#empty.key\n#empty.key\n");
  EXPECT_EQ(r.exitCode, exitStatusOf(kMsgEmptyKey)) << r.err;
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"empty.key", "s.txt"}));

  // An empty key file folds to sixteen zero bytes, as it always has: a
  // container made with that key decrypts with it.
  ASSERT_EQ(runIn(dir, {"-e", "-m", "-s", "-k=" + std::string(32, '0'), "s.txt"}).exitCode, 0);
  r = runIn(dir, {"-d", "-m", "-k#empty.key", "s.QEB"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "s.txt"), "source");
}

TEST(KeyFile, LargerThanTheBoundIsRefused) {
  TempDir dir;
  writeText(dir / "s.txt", "source");
  // Sparse: no disk space taken.
  writeText(dir / "big.key", "");
  fs::resize_file(dir / "big.key", kKeyFileBytesMax + 1);
  RunResult r = runIn(dir, {"-e", "-m", "-k#big.key", "s.txt"});
  EXPECT_EQ(r.exitCode, exitStatusOf(kMsgReadFailed)) << r.err;
  EXPECT_TRUE(contains(r.err, "big.key: " + messageLead(kMsgReadFailed))) << r.err;
  EXPECT_TRUE(contains(r.err, std::to_string(kKeyFileBytesMax))) << r.err;
  EXPECT_FALSE(fileExists(dir / "s.QEB"));
}

// ---------------------------------------------------------------------------
// List files

// A list that is no regular file, or holds a word longer than any path,
// gives none of its names: it is named with the reason and passed over.
TEST(ListFile, RefusedListsGiveNoNames) {
  TempDir dir;
  writeText(dir / "a.txt", "first");
  writeText(dir / "b.txt", "second");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  writeText(dir / "long", "a.txt " + std::string(static_cast<std::size_t>(::pathconf("/", _PC_PATH_MAX)), 'x'));
  writeFile(dir / "utf16", Bytes{0xFF, 0xFE, 'a', 0, '.', 0, 't', 0, 'x', 0, 't', 0});
  struct Case {
    std::string list, reason;
  };
  for (const Case& c : {Case{"/dev/zero", "not a regular file"}, Case{"fifo", "not a regular file"},
                        Case{"long", "longer than any path"}, Case{"utf16", "UTF-16"}}) {
    SCOPED_TRACE(c.list);
    RunResult r = runIn(dir, {"-e", "-m", "-kkey", "b.txt", "@" + c.list});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "qeb: " + c.list + ": " + messageLead(kMsgCannotRead))) << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    // The names beside the list are done; none of the list's.
    EXPECT_TRUE(fileExists(dir / "b.QEB"));
    EXPECT_FALSE(fileExists(dir / "a.QEB"));
    fs::remove(dir / "b.QEB");
  }
}

TEST(ListFile, ByteOrderMarkIsNoPartOfTheFirstName) {
  TempDir dir;
  writeText(dir / "a.txt", "first");
  writeText(dir / "names",
            "\xEF\xBB\xBF"
            "a.txt\r\n");
  RunResult r = runIn(dir, {"-e", "-m", "-kkey", "@names"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fileExists(dir / "a.QEB"));
}

// ---------------------------------------------------------------------------
// The configuration file beside the program

// A copy of qeb in a directory of its own, reachable by every user, with
// something in the place of its configuration file.
struct ConfiguredQeb {
  ConfiguredQeb() {
    fs::permissions(home.path(), fs::perms(0755));
    fs::permissions(work.path(), fs::perms(0777));
    fs::copy_file(QEB_BINARY, program);
    writeText(work / "x.txt", "plain text");
  }
  RunResult run(std::vector<std::string> args, std::optional<uid_t> user = std::nullopt) const {
    RunSpec spec;
    spec.program = program.string();
    spec.directory = work.path().string();
    spec.args = std::move(args);
    spec.user = user;
    spec.timeoutMs = kShortTimeoutMs;
    return runQeb(spec);
  }
  // Every run refused before any file: message 10 naming the file.
  void expectRefused(const std::string& reason, std::optional<uid_t> user = std::nullopt) const {
    for (auto args : std::vector<std::vector<std::string>>{{"-e", "-m", "-kkey", "x.txt"}, {"x.txt"}}) {
      RunResult r = run(args, user);
      EXPECT_EQ(r.exitCode, exitStatusOf(kMsgReadFailed)) << r.err;
      EXPECT_TRUE(contains(r.err, config.string() + ": " + messageLead(kMsgReadFailed))) << r.err;
      EXPECT_TRUE(contains(r.err, reason)) << r.err;
      EXPECT_EQ(filesIn(work.path()), std::set<std::string>{"x.txt"});
    }
  }

  TempDir home;
  TempDir work;
  fs::path program = home.path() / "qeb";
  fs::path config = home.path() / "qeb.cfg";
};

TEST(Configuration, NeitherAFifoNorADeviceHoldsTheRunUp) {
  ConfiguredQeb fifo;
  ASSERT_EQ(::mkfifo(fifo.config.c_str(), 0600), 0);
  fifo.expectRefused("not a regular file");

  ConfiguredQeb zero;
  fs::create_symlink("/dev/zero", zero.config);
  zero.expectRefused("not a regular file");
}

TEST(Configuration, LargerThanTheBoundIsRefused) {
  ConfiguredQeb qeb;
  writeText(qeb.config, std::string(kConfigBytesMax + 1, '\n'));
  qeb.expectRefused(std::to_string(kConfigBytesMax));
}

TEST(Configuration, UnreadableOneIsAnErrorNotSilence) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run qeb as another user";
  ConfiguredQeb qeb;
  writeText(qeb.config, "[OPTION]\nOpt0=-a7\n");
  fs::permissions(qeb.config, fs::perms::none);
  qeb.expectRefused("Permission denied", 65534);
}

TEST(Configuration, Utf16IsRefusedAndAByteOrderMarkIsSkipped) {
  const std::string text = "[OPTION]\nOpt0=-a7\n";
  Bytes littleEndian, bigEndian;
  for (char c : text) {
    littleEndian.insert(littleEndian.end(), {static_cast<std::uint8_t>(c), 0});
    bigEndian.insert(bigEndian.end(), {0, static_cast<std::uint8_t>(c)});
  }
  Bytes littleWithMark{0xFF, 0xFE}, bigWithMark{0xFE, 0xFF};
  littleWithMark.insert(littleWithMark.end(), littleEndian.begin(), littleEndian.end());
  bigWithMark.insert(bigWithMark.end(), bigEndian.begin(), bigEndian.end());
  for (const Bytes& utf16 : {littleWithMark, bigWithMark, littleEndian, bigEndian}) {
    ConfiguredQeb qeb;
    writeFile(qeb.config, utf16);
    qeb.expectRefused("UTF-16");
  }

  ConfiguredQeb qeb;
  writeText(qeb.config, "\xEF\xBB\xBF" + text);
  RunResult r = qeb.run({"-e", "-m", "-kkey", "x.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The cipher mask stands at offset 8: the option line was applied.
  EXPECT_EQ(readFile(qeb.work / "x.QEB").at(8), 7);
}

}  // namespace
}  // namespace qeb::test
