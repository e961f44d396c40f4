// Key files, list files and the configuration file as the built qeb meets
// them: ones that never end (devices, FIFOs), ones that are empty or too
// large, ones that cannot be read, and texts as editors save them (a UTF-8
// byte-order mark, UTF-16). A regression must fail, never hang: every run
// has a short timeout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "container/key.hpp"
#include "driver/config.hpp"
#include "driver/messages.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

constexpr int kShortTimeoutMs = 20000;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string messageLead(MessageCode code) {
  const std::string text = messageText(builtInMessages(), code);
  return text.substr(0, text.find('%'));
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

RunResult runIn(const TempDir& dir, std::vector<std::string> args,
                std::optional<std::string> input = std::nullopt) {
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = std::move(args);
  spec.input = std::move(input);
  spec.timeoutMs = kShortTimeoutMs;
  return runQeb(spec);
}

// ---------------------------------------------------------------------------
// Key files

// A key file that is no regular file is refused before anything is read
// from it: the run neither hangs nor writes anything, and the source stays.
TEST(KeyFile, NoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  writeText(dir / "s.txt", "source");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer ever comes
  for (const std::string key : {"#/dev/zero", "#/dev/urandom", "#fifo", "#/dev/stdin"}) {
    SCOPED_TRACE(key);
    RunResult r = runIn(dir, {"-e", "-m", "-s", "-k" + key, "s.txt"}, "piped key bytes");
    EXPECT_EQ(r.exitCode, exitStatusOf(kMsgNoKeyFile)) << r.err;
    EXPECT_TRUE(contains(r.err, key.substr(1) + ": " + messageLead(kMsgNoKeyFile))) << r.err;
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"fifo", "s.txt"}));
    EXPECT_EQ(readText(dir / "s.txt"), "source");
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
  writeText(dir / "names", "\xEF\xBB\xBF" "a.txt\r\n");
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
