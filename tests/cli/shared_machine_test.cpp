// qeb on a machine it shares with others: a second user who races for the
// output names in a sticky directory, the permissions and owners outputs
// get, and what -s1 refuses to wipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/background.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-kshared key";
constexpr uid_t kOtherUser = 65534;  // nobody

struct stat statOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

unsigned modeOf(const fs::path& path) { return statOf(path).st_mode & 07777u; }

// The command that runs qeb as the other user.
RunSpec asOtherUser(const std::string& directory, std::vector<std::string> args) {
  RunSpec spec;
  spec.directory = directory;
  spec.program = "/usr/bin/setpriv";
  spec.args = {"--reuid=" + std::to_string(kOtherUser), "--regid=" + std::to_string(kOtherUser), "--clear-groups", "--",
               programForAnyUser()};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  return spec;
}

bool privileged() { return ::geteuid() == 0 && fs::exists("/usr/bin/setpriv"); }

// Root encrypts and decrypts in a world-writable sticky directory while
// another user keeps planting symbolic links to a file of root's under the
// output names. Whatever the timing, qeb never writes through them.
TEST(SharedDirectory, ARacerWithLinksNeverGetsAFileOfRootsWritten) {
  if (!privileged()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777));
  writeText(dir / "victim", "root's own file");
  ASSERT_EQ(::chmod((dir / "victim").c_str(), 0644), 0);
  const struct stat victimBefore = statOf(dir / "victim");

  writeText(shared / "plain.txt", "the plain text");
  ASSERT_EQ(runQeb(shared.string(), {"-e", "-m", kKey, "-oc.QEB", "plain.txt"}).exitCode, 0);

  const std::string victim = (dir.path() / "victim").string();
  std::string loop = "while :; do";
  for (const char* name : {"plain.QEB", "PLAIN.TXT", "plain.OLD", "plain.000", "PLAIN.OLD", "PLAIN.000"})
    loop += std::string(" ln -s ") + victim + " " + name + ";";
  loop += " done 2>/dev/null";
  Background racer(
      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/sh", "-c", loop},
      shared.string());

  constexpr int kRuns = 200;
  for (int i = 0; i < kRuns; ++i) {
    const bool decrypting = i % 2 == 1;
    RunResult r = runQeb(shared.string(), decrypting ? std::vector<std::string>{"-d", "-m", kKey, "c.QEB"}
                                                     : std::vector<std::string>{"-e", "-m", kKey, "plain.txt"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_LE(r.exitCode, 1) << r.err;
    // Room for the racer again: everything but the two inputs goes.
    for (const auto& entry : fs::directory_iterator(shared)) {
      const std::string name = entry.path().filename().string();
      if (name != "plain.txt" && name != "c.QEB") fs::remove(entry.path());
    }
    ASSERT_EQ(readText(dir / "victim"), "root's own file") << "run " << i << "\n" << r.err;
  }
  const struct stat victimAfter = statOf(dir / "victim");
  EXPECT_EQ(victimAfter.st_ino, victimBefore.st_ino);
  EXPECT_EQ(victimAfter.st_mode, victimBefore.st_mode);
  EXPECT_EQ(victimAfter.st_uid, 0u);
  EXPECT_EQ(readText(shared / "plain.txt"), "the plain text");
}

// Another user's FIFO or device under a name qeb made up for its output,
// in a sticky shared directory: never opened (the test holds the FIFO's
// read end, so that an open would not wait and a write would land there),
// the file passed over with a notice, its source kept.
struct PlantedCase {
  const char* name;
  std::vector<std::string> args;
  const char* planted;  // the output name qeb derives
  bool device;          // a device node (the null device) instead of a FIFO
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedOutput : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedOutput, IsNeverOpenedAndTheSourceStays) {
  const PlantedCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the node to another user";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777));
  writeText(shared / "report.txt", "the report");
  ASSERT_EQ(runQeb(shared.string(), {"-e", "-m", "-s", "-kk", "report.txt"}).exitCode, 0);
  writeText(shared / "a", "plain a");
  const std::string source = c.args.back();
  const std::string before = readText(shared / source);
  const fs::path planted = shared / c.planted;
  if (c.device) {
    if (::mknod(planted.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make device nodes";
  } else {
    ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
  }
  ASSERT_EQ(::lchown(planted.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
  const int reader = c.device ? -1 : ::open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!c.device) {
    ASSERT_GE(reader, 0);
  }

  const RunResult r = runQeb(shared.string(), c.args);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(std::string("qeb: ") + c.planted + ": is no regular file"), std::string::npos) << r.err;
  EXPECT_EQ(readText(shared / source), before) << "the source stays";
  const struct stat st = statOf(planted);
  EXPECT_TRUE(c.device ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_uid, kOtherUser);
  if (reader >= 0) {
    char byte = 0;
    // Nothing arrived: no writer ever had it open, or one that wrote nothing.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DerivedNames, PlantedOutput,
    ::testing::Values(PlantedCase{"StoredNameFifo", {"-d", "-s", "-kk", "report.QEB"}, "report.txt", false},
                      PlantedCase{"ContainerNameFifo", {"-e", "-s", "-kk", "a"}, "a.QEB", false},
                      PlantedCase{"StoredNameDevice", {"-d", "-s", "-kk", "report.QEB"}, "report.txt", true},
                      PlantedCase{"ContainerNameDevice", {"-e", "-s1", "-kk", "a"}, "a.QEB", true}),
    [](const ::testing::TestParamInfo<PlantedCase>& p) { return std::string(p.param.name); });

// Outputs get their source's permissions whatever the umask, never the
// set-user-ID, set-group-ID or sticky bits.
struct ModeCase {
  unsigned source;
  unsigned umask;
  enum Form { encrypt, decrypt, inPlace, headerless } form;
  unsigned expected;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  static const char* forms[] = {"encrypt", "decrypt", "in place", "headerless"};
  *os << std::oct << c.source << " umask " << c.umask << " " << forms[c.form];
}

class OutputModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputModes, FollowTheSourceNotTheUmask) {
  const ModeCase& c = GetParam();
  TempDir dir;
  std::string input, output;
  std::vector<std::string> args;
  switch (c.form) {
    case ModeCase::encrypt:
      input = "plain.txt", output = "plain.QEB", args = {"-e"};
      writeText(dir / input, "plain");
      break;
    case ModeCase::inPlace:
      input = output = "X.QEB", args = {"-e"};
      writeText(dir / input, "plain");
      break;
    case ModeCase::decrypt:
      writeText(dir / "plain.txt", "plain");
      ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-s", kKey, "-oc.QEB", "plain.txt"}).exitCode, 0);
      input = "c.QEB", output = "PLAIN.TXT", args = {"-d"};
      break;
    case ModeCase::headerless:
      writeText(dir / "plain.txt", "plain");
      ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-n-", "-m", "-s", kKey, "-oc.bin", "plain.txt"}).exitCode, 0);
      input = "c.bin", output = "c.OUT", args = {"-d", "-n-"};
      break;
  }
  ASSERT_EQ(::chmod((dir / input).c_str(), c.source), 0);
  args.insert(args.end(), {"-m", kKey, input});
  const mode_t saved = ::umask(c.umask);
  RunResult r = runQeb(dir.path().string(), args);
  ::umask(saved);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(modeOf(dir / output), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutputModes,
    ::testing::Values(ModeCase{0600, 022, ModeCase::encrypt, 0600}, ModeCase{0640, 022, ModeCase::encrypt, 0640},
                      ModeCase{0755, 022, ModeCase::encrypt, 0755}, ModeCase{0755, 077, ModeCase::encrypt, 0755},
                      ModeCase{0644, 077, ModeCase::encrypt, 0644}, ModeCase{04755, 022, ModeCase::encrypt, 0755},
                      ModeCase{02750, 022, ModeCase::encrypt, 0750}, ModeCase{01777, 022, ModeCase::encrypt, 0777},
                      ModeCase{0600, 022, ModeCase::decrypt, 0600}, ModeCase{0640, 077, ModeCase::decrypt, 0640},
                      ModeCase{0755, 077, ModeCase::decrypt, 0755}, ModeCase{0600, 022, ModeCase::inPlace, 0600},
                      ModeCase{0755, 077, ModeCase::inPlace, 0755}, ModeCase{0640, 077, ModeCase::headerless, 0640},
                      ModeCase{0600, 022, ModeCase::headerless, 0600}));

TEST(OutputOwners, FollowTheSourceWhenRootRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give files away";
  TempDir dir;
  writeText(dir / "theirs.txt", "someone else's");
  ASSERT_EQ(::chown((dir / "theirs.txt").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod((dir / "theirs.txt").c_str(), 0640), 0);
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", kKey, "theirs.txt"}).exitCode, 0);
  const struct stat container = statOf(dir / "theirs.QEB");
  EXPECT_EQ(container.st_uid, kOtherUser);
  EXPECT_EQ(container.st_gid, kOtherUser);
  EXPECT_EQ(container.st_mode & 07777u, 0640u);
  ASSERT_EQ(runQeb(dir.path().string(), {"-d", "-m", kKey, "-oback.txt", "theirs.QEB"}).exitCode, 0);
  EXPECT_EQ(statOf(dir / "back.txt").st_uid, kOtherUser);
}

// -s1 overwrites only a regular file with one name that it can open for
// writing; anything else keeps the source, says why, and writes nothing
// into it. -s on a link removes the link alone.
struct DisposalCase {
  const char* name;
  std::string disposal;
  enum Source { readOnly, link, hardLinked } source;
  const char* message;  // empty: the source name goes
};

void PrintTo(const DisposalCase& c, std::ostream* os) { *os << c.name; }

class Disposal : public ::testing::TestWithParam<DisposalCase> {};

TEST_P(Disposal, TouchesOnlyWhatItMay) {
  const DisposalCase& c = GetParam();
  if (c.source == DisposalCase::readOnly && !privileged()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  const std::string data = "data that must survive";
  std::vector<std::string> args{"-e", "-m", c.disposal, kKey, "source.txt"};
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = args;
  switch (c.source) {
    case DisposalCase::readOnly:
      // As another user: root may write into any file.
      fs::permissions(dir.path(), fs::perms(0777));
      writeText(dir / "source.txt", data);
      ASSERT_EQ(::chown((dir / "source.txt").c_str(), kOtherUser, kOtherUser), 0);
      ASSERT_EQ(::chmod((dir / "source.txt").c_str(), 0400), 0);
      spec = asOtherUser(dir.path().string(), args);
      break;
    case DisposalCase::link:
      writeText(dir / "data.txt", data);
      fs::create_symlink("data.txt", dir / "source.txt");
      break;
    case DisposalCase::hardLinked:
      writeText(dir / "data.txt", data);
      fs::create_hard_link(dir / "data.txt", dir / "source.txt");
      break;
  }
  RunResult r = runQeb(spec);
  EXPECT_TRUE(fileExists(dir / "source.QEB")) << r.err;
  if (std::string(c.message).empty()) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fileExists(dir / "source.txt"));
  } else {
    expectNotDone(r);
    EXPECT_NE(r.err.find(std::string("source.txt: ") + c.message), std::string::npos) << r.err;
    EXPECT_EQ(readText(dir / "source.txt"), data);
    EXPECT_EQ(r.out, "") << "no wipe was begun";
  }
  // What the link or the second name leads to is never written.
  if (c.source != DisposalCase::readOnly) {
    EXPECT_EQ(readText(dir / "data.txt"), data);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Disposal,
    ::testing::Values(DisposalCase{"WipeAReadOnlyFile", "-s1", DisposalCase::readOnly, "cannot be opened for writing"},
                      DisposalCase{"WipeALink", "-s1", DisposalCase::link, "is a symbolic link"},
                      DisposalCase{"WipeAHardLinkedFile", "-s1", DisposalCase::hardLinked, "has further names"},
                      DisposalCase{"DeleteALinkRemovesTheLinkOnly", "-s", DisposalCase::link, ""},
                      DisposalCase{"DeleteAHardLinkedNameRemovesThatName", "-s", DisposalCase::hardLinked, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace qeb::test
