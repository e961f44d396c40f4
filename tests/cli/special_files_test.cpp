// Inputs and outputs that are no plain files, and passes cut short from
// outside: FIFOs and pipes as inputs, devices, FIFOs and standard output
// as outputs (through stand-in links and nodes made in the test's own
// directory: the real /dev is never written), a file that changes while it
// is read, kill -9 at any moment, and the third version of an output after
// each kind of failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.hpp"
#include "support/background.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/strace.hpp"
#include "support/tree.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-kspecial key";

std::string sh(const std::string& text) { return "'" + text + "'"; }

// A container of `plain` under `name`, made in `dir` from a file of the
// stored name; the plain file goes again.
void makeContainer(const TempDir& dir, const std::string& name, const Bytes& plain,
                   const std::vector<std::string>& options = {}) {
  writeFile(dir / "PLAIN.TXT", plain);
  std::vector<std::string> args{"-e", "-m", "-s", kKey, "-o" + name};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("PLAIN.TXT");
  ASSERT_EQ(runQeb(dir.path().string(), args).exitCode, 0);
}

// ---- inputs that are no regular file

TEST(PipeInputs, EncryptionTakesAFifoAndItsWriterAndKeepsTheFifo) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const Bytes plain = randomBytes(30000, 12);
  writeFile(dir / "plain", plain);
  Background writer(shell("cat plain > fifo"), dir.path().string());
  RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-s", kKey, "-ofifo.QEB", "fifo"});
  EXPECT_EQ(writer.wait(), 0);
  // -s does not apply to a FIFO: it stays, with a notice.
  expectNotDone(r);
  EXPECT_NE(r.err.find("fifo: is no regular file; it is not deleted"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  ASSERT_EQ(runQeb(dir.path().string(), {"-d", "-m", kKey, "-oback", "fifo.QEB"}).exitCode, 0);
  EXPECT_TRUE(readFile(dir / "back") == plain);
}

// Decryption and listing read a pipe once from start to end: the header,
// the name and the body come through the one handle.
struct PipeCase {
  const char* name;
  std::size_t size;
  bool headerless;
  bool throughFifo;  // a named FIFO; else standard input as /dev/stdin
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class PipeDecryption : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeDecryption, GivesBackThePlainFile) {
  const PipeCase& c = GetParam();
  TempDir dir;
  const Bytes plain = randomBytes(c.size, c.size + 3);
  std::vector<std::string> form;
  if (c.headerless) form = {"-n-", "-a5", "-c2"};
  makeContainer(dir, "c.bin", plain, form);
  std::vector<std::string> args{"-d", "-m", kKey};
  args.insert(args.end(), form.begin(), form.end());
  const std::string output = c.headerless ? "piped.OUT" : "PLAIN.TXT";
  RunResult r;
  if (c.throughFifo) {
    ASSERT_EQ(::mkfifo((dir / "piped").c_str(), 0600), 0);
    Background writer(shell("cat c.bin > piped"), dir.path().string());
    args.push_back("piped");
    r = runQeb(dir.path().string(), args);
    EXPECT_EQ(writer.wait(), 0);
  } else {
    // The input's output name lands beside the link, in the test directory.
    fs::create_symlink("/dev/stdin", dir / "piped");
    RunSpec spec;
    spec.directory = dir.path().string();
    args.push_back("piped");
    spec.args = args;
    const Bytes body = readFile(dir / "c.bin");
    spec.input = std::string(body.begin(), body.end());
    r = runQeb(spec);
  }
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(dir / output) == plain) << output;
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipeDecryption,
                         ::testing::Values(PipeCase{"ContainerThroughStandardInput", 100000, false, false},
                                           PipeCase{"ContainerThroughAFifo", 5, false, true},
                                           PipeCase{"HeaderlessThroughStandardInput", 100000, true, false},
                                           PipeCase{"HeaderlessEmpty", 0, true, false},
                                           // Its body fills whole transfers: the end shows only on reading ahead.
                                           PipeCase{"HeaderlessOfWholeTransfers", 81912, true, false},
                                           PipeCase{"HeaderlessThroughAFifo", 20479, true, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PipeInputs, ListingReadsStandardInputAndDisposalKeepsAPipe) {
  TempDir dir;
  makeContainer(dir, "c.QEB", Bytes(10, 'x'));
  const Bytes container = readFile(dir / "c.QEB");
  fs::create_symlink("/dev/stdin", dir / "piped");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.input = std::string(container.begin(), container.end());
  spec.args = {"piped"};
  RunResult listed = runQeb(spec);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("PLAIN.TXT"), std::string::npos) << listed.out;

  spec.args = {"-d", "-m", "-s", kKey, "piped"};
  RunResult r = runQeb(spec);
  expectNotDone(r);
  EXPECT_NE(r.err.find("piped: is no regular file; it is not deleted"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "piped"));
  EXPECT_EQ(readText(dir / "PLAIN.TXT"), std::string(10, 'x'));
}

// The run's files in one directory share its handle, but only while the
// path still leads there: a FIFO input holds the run until its directory
// has been renamed and another put in its place, and the next file named
// in that directory is then the new directory's.
TEST(PipeInputs, ADirectoryRenamedBetweenFilesIsNoticed) {
  TempDir dir;
  for (const char* sub : {"d", "next", "out"}) fs::create_directory(dir.path() / sub);
  auto container = [&](const std::string& stored, const std::string& plain, const std::string& to) {
    writeText(dir / stored, plain);
    ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-s", kKey, "-o" + to, stored}).exitCode, 0);
  };
  container("FIRST.TXT", "first", "first.bin");
  container("B.TXT", "in the old directory", "d/b.QEB");
  container("B.TXT", "in the new directory", "next/b.QEB");
  ASSERT_EQ(::mkfifo((dir / "d/p.QEB").c_str(), 0600), 0);
  // The FIFO opens for writing once qeb has opened it to read, its
  // directory held; the container comes through after the swap.
  Background writer(shell("exec 3> d/p.QEB && mv d old && mv next d && cat first.bin >&3"), dir.path().string());
  RunResult r = runQeb(dir.path().string(), {"-d", "-m", kKey, "-oout/", "d/p.QEB", "d/b.QEB"});
  EXPECT_EQ(writer.wait(), 0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A FIFO has no name of its own to give back: the stored name.
  EXPECT_EQ(readText(dir / "out/FIRST.TXT"), "first");
  EXPECT_EQ(readText(dir / "out/b.txt"), "in the new directory");
}

// ---- outputs that are no regular file

struct stat statOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(SpecialOutputs, AFifoIsWrittenInto) {
  TempDir dir;
  const Bytes plain = randomBytes(50000, 5);
  writeFile(dir / "plain.txt", plain);
  ASSERT_EQ(::mkfifo((dir / "out.QEB").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((dir / "out.QEB").c_str(), 0620), 0);
  Background reader(shell("cat out.QEB > received"), dir.path().string());
  RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-s", kKey, "-oout.QEB", "plain.txt"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(reader.wait(), 0);
  EXPECT_TRUE(fs::is_fifo(dir / "out.QEB"));
  EXPECT_EQ(statOf(dir / "out.QEB").st_mode & 07777u, 0620u) << "no mode change";
  EXPECT_FALSE(fileExists(dir / "out.OLD"));
  // A FIFO keeps nothing: -s keeps the source, whatever the reader did.
  EXPECT_NE(r.err.find("qeb: plain.txt: went into out.QEB, which is no file on a disk"), std::string::npos) << r.err;
  EXPECT_TRUE(readFile(dir / "plain.txt") == plain);
  ASSERT_EQ(runQeb(dir.path().string(), {"-d", "-m", kKey, "-oback.txt", "received"}).exitCode, 0);
  EXPECT_TRUE(readFile(dir / "back.txt") == plain);
}

TEST(SpecialOutputs, ACharacterDeviceIsWrittenIntoAndNeverMoved) {
  TempDir dir;
  // The null device's numbers, as a node of the test's own.
  if (::mknod((dir / "dev.QEB").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make device nodes here";
  ASSERT_EQ(::chmod((dir / "dev.QEB").c_str(), 0666), 0);
  writeText(dir / "plain.txt", "plain");
  ASSERT_EQ(::chmod((dir / "plain.txt").c_str(), 0600), 0);
  makeContainer(dir, "c.QEB", Bytes(70000, 'c'));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-e", "-m", kKey, "-odev.QEB", "plain.txt"},
        std::vector<std::string>{"-d", "-m", kKey, "-t+", "-odev.QEB", "c.QEB"}}) {
    RunResult r = runQeb(dir.path().string(), args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const struct stat st = statOf(dir / "dev.QEB");
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(st.st_mode & 07777u, 0666u);
  }
  EXPECT_FALSE(fileExists(dir / "dev.OLD"));
  EXPECT_FALSE(fileExists(dir / "plain.QEB"));
}

TEST(SpecialOutputs, StandardOutputRedirectedToAFileIsWrittenThere) {
  TempDir dir;
  const Bytes plain = randomBytes(30000, 6);
  makeContainer(dir, "c.QEB", plain);
  // What /dev/stdout is, as a stand-in link in the test directory.
  fs::create_symlink("/proc/self/fd/1", dir / "stdout");
  writeText(dir / "captured", "");
  ASSERT_EQ(::chmod((dir / "captured").c_str(), 0604), 0);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = "/bin/sh";
  spec.args = {"-c", std::string("exec ") + QEB_BINARY + " -d -m -s " + sh(kKey) + " -ostdout c.QEB > captured"};
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(dir / "captured") == plain);
  EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
  EXPECT_FALSE(fileExists(dir / "stdout.OLD"));
  EXPECT_EQ(statOf(dir / "captured").st_mode & 07777u, 0604u) << "no mode change";
  EXPECT_FALSE(fileExists(dir / "c.QEB")) << "-s after a complete pass";
}

// -s and -s1 remove a source only when its output is a file on a disk:
// into the null device, a device that reads as zeros, a pipe or a FIFO
// the output is written, and the source stays with a notice.
struct KeepsNothingCase {
  const char* name;
  std::string output;  // -o's value
  std::string shown;   // how the notice names the output
  const char* disposal;
};

void PrintTo(const KeepsNothingCase& c, std::ostream* os) { *os << c.name; }

class OutputKeepsNothing : public ::testing::TestWithParam<KeepsNothingCase> {};

TEST_P(OutputKeepsNothing, TheSourceStays) {
  const KeepsNothingCase& c = GetParam();
  TempDir dir;
  const Bytes plain = randomBytes(3000, 9);
  writeFile(dir / "plain.txt", plain);
  int reader = -1;
  if (c.output == "-ofifo") {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Held open here: the open does not wait, the container fits the pipe.
    reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
  }
  const RunResult r = runQeb(dir.path().string(), {"-e", "-m", c.disposal, kKey, c.output, "plain.txt"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("qeb: plain.txt: went into " + c.shown + ", which is no file on a disk"), std::string::npos)
      << r.err;
  EXPECT_TRUE(readFile(dir / "plain.txt") == plain) << "neither deleted nor wiped";
  // What went into the pipe or the FIFO is the whole container all the same.
  std::string received = c.output == "-o-" ? r.out : "";
  if (reader >= 0) {
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
    ::close(reader);
  }
  if (!received.empty() || reader >= 0 || c.output == "-o-") {
    writeFile(dir / "got.QEB", Bytes(received.begin(), received.end()));
    ASSERT_EQ(runQeb(dir.path().string(), {"-d", "-m", kKey, "-oback.txt", "got.QEB"}).exitCode, 0);
    EXPECT_TRUE(readFile(dir / "back.txt") == plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputKeepsNothing,
                         ::testing::Values(KeepsNothingCase{"NullDeviceDelete", "-o/dev/null", "/dev/null", "-s"},
                                           KeepsNothingCase{"NullDeviceWipe", "-o/dev/null", "/dev/null", "-s1"},
                                           KeepsNothingCase{"ZeroDevice", "-o/dev/zero", "/dev/zero", "-s"},
                                           KeepsNothingCase{"PipeDelete", "-o-", "standard output", "-s"},
                                           KeepsNothingCase{"PipeWipe", "-o-", "standard output", "-s1"},
                                           KeepsNothingCase{"Fifo", "-ofifo", "fifo", "-s"}),
                         [](const ::testing::TestParamInfo<KeepsNothingCase>& p) { return std::string(p.param.name); });

// A source waits in its group while a later file of the run is read (held
// at a FIFO input until the test writes it); meanwhile its output is
// removed, emptied, replaced or renamed. The source stays, with a notice
// that names the output.
struct GoneCase {
  const char* name;
  enum Change { removed, emptied, replaced, renamed } change;
  const char* disposal;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class OutputGoneBeforeDisposal : public ::testing::TestWithParam<GoneCase> {};

TEST_P(OutputGoneBeforeDisposal, KeepsItsSource) {
  const GoneCase& c = GetParam();
  TempDir dir;
  const Bytes plain = randomBytes(5000, 12);
  writeFile(dir / "f1.txt", plain);
  ASSERT_EQ(::mkfifo((dir / "later").c_str(), 0600), 0);
  Background qeb(
      {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>err", QEB_BINARY, "-e", "-m", c.disposal, kKey, "f1.txt", "later"},
      dir.path().string());
  // Once qeb opens the FIFO to read it, f1.txt waits in its group.
  int writer = -1;
  for (int attempt = 0; attempt < 6000 && writer < 0; ++attempt) {
    writer = ::open((dir / "later").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(writer, 0) << "qeb never opened the later input";
  ASSERT_TRUE(fileExists(dir / "f1.QEB"));
  switch (c.change) {
    case GoneCase::removed: fs::remove(dir / "f1.QEB"); break;
    case GoneCase::emptied: fs::resize_file(dir / "f1.QEB", 0); break;
    case GoneCase::replaced:
      writeText(dir / "other", "something else");
      fs::rename(dir / "other", dir / "f1.QEB");
      break;
    case GoneCase::renamed: fs::rename(dir / "f1.QEB", dir / "elsewhere.QEB"); break;
  }
  ASSERT_EQ(::write(writer, "later data", 10), 10);
  ::close(writer);
  EXPECT_EQ(qeb.wait(), 1);
  const std::string err = readText(dir / "err");
  EXPECT_NE(err.find("qeb: f1.QEB: is no longer the file written under this name"), std::string::npos) << err;
  EXPECT_TRUE(readFile(dir / "f1.txt") == plain) << "neither deleted nor wiped";
}

INSTANTIATE_TEST_SUITE_P(Changes, OutputGoneBeforeDisposal,
                         ::testing::Values(GoneCase{"Removed", GoneCase::removed, "-s"},
                                           GoneCase{"Emptied", GoneCase::emptied, "-s"},
                                           GoneCase{"Replaced", GoneCase::replaced, "-s"},
                                           GoneCase{"Renamed", GoneCase::renamed, "-s"},
                                           GoneCase{"RemovedWipe", GoneCase::removed, "-s1"},
                                           GoneCase{"EmptiedWipe", GoneCase::emptied, "-s1"}),
                         [](const ::testing::TestParamInfo<GoneCase>& p) { return std::string(p.param.name); });

// ---- passes cut short, and files that change while they are read

constexpr std::size_t kLargeSize = 32u << 20;

Bytes largeContent(std::uint8_t seed) { return cheapBytes(kLargeSize, seed); }

struct ChangeCase {
  const char* name;
  bool decrypting;
  bool grow;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangedWhileRead : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedWhileRead, GivesNoOutputAndKeepsTheSource) {
  const ChangeCase& c = GetParam();
  TempDir dir;
  std::string input = "large.bin", output = "large.QEB";
  if (c.decrypting) {
    makeContainer(dir, "large.QEB", largeContent(9), {"-a7", "-c2"});
    input = "large.QEB", output = "PLAIN.TXT";
  } else {
    writeFile(dir / input, largeContent(9));
  }
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {c.decrypting ? "-d" : "-e", "-s1", "-a7", "-c2", kKey, input};
  PtySession session(spec);
  // The pass is under way once its progress shows: on a terminal a file
  // this large shows one line, not marks.
  ASSERT_TRUE(session.waitFor("crypting -->  ", 60000)) << session.transcript();
  if (c.grow) {
    std::ofstream(dir / input, std::ios::binary | std::ios::app) << "more";
  } else {
    fs::resize_file(dir / input, kLargeSize / 2);
  }
  const Bytes changed = readFile(dir / input);
  RunResult r = session.finish(60000);
  // A file passed over: the run tells it by its exit code.
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find(input + ": changed while it was read"), std::string::npos) << r.out;
  EXPECT_TRUE(readFile(dir / input) == changed) << "the source is kept as it is now";
  EXPECT_FALSE(fileExists(dir / output));
  EXPECT_EQ(r.out.find("in_file_size"), std::string::npos) << "no wipe";
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedWhileRead,
                         ::testing::Values(ChangeCase{"EncryptGrown", false, true},
                                           ChangeCase{"EncryptShrunk", false, false},
                                           ChangeCase{"DecryptGrown", true, true},
                                           ChangeCase{"DecryptShrunk", true, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// kill -9 leaves no handler a chance: whatever the moment, the final name
// holds nothing or the whole output, and the input is there in full (in
// place: under its own name or its set-aside name).
struct KillCase {
  const char* name;
  enum Form { encrypt, decrypt, inPlace } form;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledAtRandom : public ::testing::TestWithParam<KillCase> {};

bool onlyTemporaryNamesBesides(const fs::path& dir, const std::vector<std::string>& allowed, std::string& extra) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
    // A file system without unnamed files leaves a temporary name, never
    // the final one.
    if (name.rfind(".qeb-", 0) == 0) continue;
    extra = name;
    return false;
  }
  return true;
}

TEST_P(KilledAtRandom, NeverLeavesAPartialFileUnderTheFinalName) {
  const KillCase& c = GetParam();
  TempDir dir;
  const Bytes plain(8u << 20, 'k');  // a multiple of 8: no pad bytes, one exact container
  std::string input, output;
  std::vector<std::string> args;
  Bytes inputBytes;
  switch (c.form) {
    case KillCase::encrypt: input = "large.bin", output = "large.QEB", args = {"-e"}; break;
    case KillCase::inPlace: input = output = "X.QEB", args = {"-e"}; break;
    case KillCase::decrypt: input = "c.QEB", output = "PLAIN.TXT", args = {"-d"}; break;
  }
  if (c.form == KillCase::decrypt) {
    makeContainer(dir, input, plain, {"-a7", "-c2"});
  } else {
    writeFile(dir / input, plain);
  }
  // The header records the input's time: the same every round.
  const auto sameTime = [&] { ASSERT_TRUE(File(dir / input, OpenMode::update).setModificationTime(1300000001)); };
  sameTime();
  inputBytes = readFile(dir / input);
  args.insert(args.end(), {"-m", "-a7", "-c2", kKey, input});

  // One whole run gives the complete output and how long a pass takes.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runQeb(dir.path().string(), args).exitCode, 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const Bytes whole = readFile(dir / output);
  std::mt19937 random(20261222);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    writeFile(dir / input, inputBytes);
    sameTime();
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.args = args;
    spec.signalToSend = SIGKILL;
    spec.signalAfterMs = static_cast<int>(random() % static_cast<unsigned>(took.count() + 20));
    RunResult r = runQeb(spec);
    std::string extra;
    if (c.form == KillCase::inPlace) {
      EXPECT_TRUE(onlyTemporaryNamesBesides(dir.path(), {"X.QEB", "X.$$$"}, extra)) << extra;
      const bool aside = fileExists(dir / "X.$$$");
      if (aside) {
        EXPECT_TRUE(readFile(dir / "X.$$$") == inputBytes);
      }
      if (fileExists(dir / "X.QEB")) {
        const Bytes now = readFile(dir / "X.QEB");
        EXPECT_TRUE(now == whole || (!aside && now == inputBytes)) << "a partial file under X.QEB";
      } else {
        EXPECT_TRUE(aside) << "the input is gone";
      }
      continue;
    }
    EXPECT_TRUE(onlyTemporaryNamesBesides(dir.path(), {input, output}, extra)) << extra;
    EXPECT_TRUE(readFile(dir / input) == inputBytes) << "the input changed";
    if (fileExists(dir / output)) {
      EXPECT_TRUE(readFile(dir / output) == whole) << "a partial file under the final name";
    }
    (void)r;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KilledAtRandom,
                         ::testing::Values(KillCase{"Encrypt", KillCase::encrypt},
                                           KillCase{"Decrypt", KillCase::decrypt},
                                           KillCase{"InPlace", KillCase::inPlace}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// An output name and its backup names as they stand: with a backup name
// free X.QEB moves there, but only once the new output is whole: every
// failure before that keeps each name as it was and makes none of the
// others. With X.QEB, X.OLD and X.000 all taken nothing is written at all.
struct ThirdVersionCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // made as a file, or "dir" for a directory
  std::optional<rlim_t> limit;
  int signal;
  std::vector<std::string> versions;  // the output and its backups
};

void PrintTo(const ThirdVersionCase& c, std::ostream* os) { *os << c.name; }

class ThirdVersion : public ::testing::TestWithParam<ThirdVersionCase> {};

TEST_P(ThirdVersion, SurvivesEachKindOfFailure) {
  const ThirdVersionCase& c = GetParam();
  TempDir dir;
  if (c.input == "c.QEB") {
    makeContainer(dir, "c.QEB", Bytes(300000, 'n'));
  } else if (c.input == "X") {
    fs::create_directory(dir.path() / "X");
  } else {
    writeFile(dir / c.input, randomBytes(c.signal != 0 ? kLargeSize : 300000, 8));
  }
  for (const std::string& name : c.versions) writeText(dir / name, "version " + name);
  const Tree before = snapshotTree(dir.path());
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = c.args;
  spec.args.insert(spec.args.end(), {"-m", "-a7", "-c2", "-s", kKey, c.input});
  spec.fileSizeLimit = c.limit;
  RunResult r;
  if (c.signal != 0) {
    // The signal comes while the pass is under way: the run is held at its
    // third read of the input (strace stops it there), signalled, let go.
    if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace to hold the run";
    TempDir logs;
    const pid_t tracer = startTraced(
        {"-f", "-o", logs / "trace", "-P", c.input, "-e", "trace=read", "-e", "inject=read:signal=SIGSTOP:when=3"},
        spec.args, dir.path(), logs / "err");
    ASSERT_GT(tracer, 0);
    const pid_t held = stoppedIn(logs / "trace", tracer);
    ASSERT_GT(held, 0) << "the run was not held in its pass\n" << readText(logs / "err");
    ASSERT_EQ(::kill(held, c.signal), 0);
    // A signal that ends the run may have ended it already: then there is
    // nothing left to let go.
    if (::kill(held, SIGCONT) != 0) {
      EXPECT_EQ(errno, ESRCH);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(tracer, &status, 0), tracer);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.err = readText(logs / "err");
  } else {
    r = runQeb(spec);
  }
  EXPECT_FALSE(r.signal == 0 && r.exitCode == 0 && r.err.empty()) << "the run was meant to fail";
  const Tree after = snapshotTree(dir.path());
  std::string extra;
  EXPECT_TRUE(onlyTemporaryNamesBesides(
      dir.path(),
      [&] {
        std::vector<std::string> names;
        for (const auto& [name, entry] : before) names.push_back(name);
        return names;
      }(),
      extra))
      << extra;
  for (const auto& [name, entry] : before) {
    auto it = after.find(name);
    ASSERT_TRUE(it != after.end()) << name << " is gone\n" << r.err;
    EXPECT_TRUE(it->second == entry) << name << " changed\n" << r.err;
  }
}

const std::vector<std::string> kContainerVersions{"X.QEB", "X.000"};

INSTANTIATE_TEST_SUITE_P(
    Failures, ThirdVersion,
    ::testing::Values(
        ThirdVersionCase{"EncryptBesideThreeVersions", {"-e"}, "X.txt", std::nullopt, 0, {"X.QEB", "X.OLD", "X.000"}},
        ThirdVersionCase{
            "DecryptBesideThreeVersions", {"-d", "-oX.QEB"}, "c.QEB", std::nullopt, 0, {"X.QEB", "X.OLD", "X.000"}},
        ThirdVersionCase{"EncryptDiskFull", {"-e"}, "X.txt", 50000, 0, kContainerVersions},
        ThirdVersionCase{"EncryptNoRoomForTheHeader", {"-e"}, "X.txt", 10, 0, kContainerVersions},
        ThirdVersionCase{"EncryptADirectory", {"-e"}, "X", std::nullopt, 0, kContainerVersions},
        ThirdVersionCase{"EncryptKilled", {"-e"}, "X.txt", std::nullopt, SIGKILL, kContainerVersions},
        ThirdVersionCase{"EncryptTerminated", {"-e"}, "X.txt", std::nullopt, SIGTERM, kContainerVersions},
        ThirdVersionCase{"DecryptDiskFull", {"-d", "-oX.QEB"}, "c.QEB", 50000, 0, kContainerVersions},
        ThirdVersionCase{"HeaderlessDecryptionDiskFull", {"-d", "-n-"}, "X.txt", 50000, 0, {"X.OUT"}},
        ThirdVersionCase{
            "EncryptTerminatedBesideOneVersion", {"-e", "-ot.QEB"}, "X.txt", std::nullopt, SIGTERM, {"t.QEB"}},
        ThirdVersionCase{
            "EncryptTerminatedBesideTwoVersions", {"-e"}, "X.txt", std::nullopt, SIGTERM, {"X.QEB", "X.OLD"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace qeb::test
