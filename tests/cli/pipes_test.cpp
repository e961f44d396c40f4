// Pipes both ways through the built qeb, run from a shell as a user would:
// encryption of inputs whose size is known only at their end (into a file,
// into standard output), decryption into standard output, the bound of
// what a header records, ends from outside, and where texts go while
// standard output carries data.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "container/key.hpp"
#include "driver/messages.hpp"
#include "support/decipher.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-kpipe key";
const std::string kQeb = std::string("'") + QEB_BINARY + "'";
constexpr std::size_t kNameOffset = 26;
// What an output held back keeps in memory before it needs a scratch file.
constexpr std::size_t kSpoolMemoryBytesForTests = 16u << 20;

const MessageTable kMessages = builtInMessages();

// A shell command in `dir`; the exit code is that of its last command.
RunResult sh(const TempDir& dir, const std::string& command,
             std::vector<std::pair<std::string, std::string>> environment = {}) {
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = "/bin/sh";
  spec.args = {"-c", command};
  spec.environment = std::move(environment);
  spec.timeoutMs = 120000;
  return runQeb(spec);
}

std::string qeb(const std::string& words) { return kQeb + " " + words; }

struct Fields {
  std::vector<std::uint8_t> choices;  // flags, rounds, chaining, ciphers, key check, bytes 6 and 7
  std::uint32_t size = 0;
  std::uint32_t record = 0;  // the check record
  std::string name;
  Bytes body;
};

std::uint32_t le32(const Bytes& b, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | b[at + i];
  return value;
}

Fields fieldsOf(const Bytes& container) {
  Fields f;
  EXPECT_GE(container.size(), kNameOffset);
  if (container.size() < kNameOffset) return f;
  EXPECT_EQ(std::string(container.begin(), container.begin() + 5), "QEB01");
  f.choices.assign(container.begin() + 5, container.begin() + 13);
  f.size = le32(container, 13);
  f.record = le32(container, 21);
  const std::size_t nameLength = container[25];
  f.name.assign(container.begin() + kNameOffset,
                container.begin() + static_cast<std::ptrdiff_t>(kNameOffset + nameLength));
  f.body.assign(container.begin() + static_cast<std::ptrdiff_t>(kNameOffset + nameLength), container.end());
  return f;
}

// A container made from a pipe against one made from the same bytes in a
// file: the same choices, size and check record, the same body up to the
// pad bytes of its last block.
void expectLikeFromFile(const TempDir& dir, const std::string& options, const std::string& made,
                        const std::string& storedName) {
  RunResult r = sh(dir, qeb("-e -m " + options + " '" + kKey + "' -ofile.QEB plain"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Fields fromFile = fieldsOf(readFile(dir / "file.QEB"));
  const Fields fromPipe = fieldsOf(readFile(dir / made));
  EXPECT_EQ(fromPipe.choices, fromFile.choices);
  EXPECT_EQ(fromPipe.size, fs::file_size(dir / "plain"));
  EXPECT_EQ(fromPipe.size, fromFile.size);
  EXPECT_NE(fromFile.record, 0u);
  EXPECT_EQ(fromPipe.record, fromFile.record);
  EXPECT_EQ(fromPipe.name, storedName);
  ASSERT_EQ(fromPipe.body.size(), fromFile.body.size());
  const std::size_t whole = fromFile.size / 8 * 8;
  EXPECT_TRUE(std::equal(fromPipe.body.begin(), fromPipe.body.begin() + static_cast<std::ptrdiff_t>(whole),
                         fromFile.body.begin()));
  fs::remove(dir / "file.QEB");
}

// Decrypted from a pipe into standard output: the plain bytes and nothing else.
void expectDecryptsFromPipe(const TempDir& dir, const std::string& container, const Bytes& plain,
                            const std::string& options = {}) {
  RunResult r = sh(dir,
                   "cat " + container + " | " + qeb("-d -m " + options + " '" + kKey + "' -o- /dev/stdin") + " > back");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(dir / "back") == plain) << container;
  fs::remove(dir / "back");
}

struct SizeCase {
  const char* name;
  std::size_t size;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PipeEncryption : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PipeEncryption, IntoAFileAndIntoStandardOutputGivesTheContainerAFileGives) {
  TempDir dir;
  const Bytes plain = randomBytes(GetParam().size, GetParam().size + 11);
  writeFile(dir / "plain", plain);

  // Into a file: the stored name from -o, without the container's extension.
  RunResult r = sh(dir, "cat plain | " + qeb("-e -m '" + kKey + "' -opiped.tar.QEB /dev/stdin"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectLikeFromFile(dir, "", "piped.tar.QEB", "PIPED.TAR");
  expectDecryptsFromPipe(dir, "piped.tar.QEB", plain);

  // Into standard output's file: the container a file gives, with the
  // fixed stored name.
  r = sh(dir, "cat plain | " + qeb("-e -m '" + kKey + "' -o- /dev/stdin") + " > out.QEB");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectLikeFromFile(dir, "", "out.QEB", "STDIN");
  expectDecryptsFromPipe(dir, "out.QEB", plain);

  // Nothing else is left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.QEB", "piped.tar.QEB", "plain"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PipeEncryption,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"One", 1}, SizeCase{"Seven", 7},
                                           SizeCase{"Eight", 8}, SizeCase{"Nine", 9}, SizeCase{"ChunkLessOne", 20479},
                                           SizeCase{"Chunk", 20480}, SizeCase{"ChunkAndOne", 20481},
                                           SizeCase{"Transfer", 81920}, SizeCase{"TransferAndOne", 81921},
                                           SizeCase{"TwoTransfersLessOne", 163839},
                                           // Beyond what standard output's output holds in memory.
                                           SizeCase{"SixtyFourMiB", 64u << 20}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The stored name of a piped input comes from -o without the container's
// extension, whatever the case of its letters.
TEST(PipeEncryption, TheContainerExtensionLeavesTheStoredNameInAnyCase) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"out.QEB", "OUT"}, {"out.qeb", "OUT"}, {"out.Qeb", "OUT"}, {"out.tar.qEb", "OUT.TAR"}, {"out.qe", "OUT.QE"}};
  TempDir dir;
  writeText(dir / "plain", "piped text");
  for (const auto& [output, stored] : cases) {
    RunResult r = sh(dir, "cat plain | " + qeb("-e -m '" + kKey + "' -o" + output + " /dev/stdin"));
    ASSERT_EQ(r.exitCode, 0) << output << r.err;
    r = sh(dir, qeb("-m '" + output + "'"));
    ASSERT_EQ(r.exitCode, 0) << output << r.err;
    EXPECT_NE(r.out.find("\n " + stored + " "), std::string::npos) << output << "\n" << r.out;
    fs::remove(dir / output);
  }
}

TEST(PipeEncryption, EveryCascadeAndChainingFromAPipeIntoStandardOutput) {
  TempDir dir;
  for (std::size_t size : {std::size_t{9}, std::size_t{20481}}) {
    const Bytes plain = randomBytes(size, size);
    writeFile(dir / "plain", plain);
    for (int mask = 1; mask <= 7; ++mask)
      for (int chain = 1; chain <= 2; ++chain) {
        SCOPED_TRACE("-a" + std::to_string(mask) + " -c" + std::to_string(chain) + " size " + std::to_string(size));
        const std::string options = "-a" + std::to_string(mask) + " -c" + std::to_string(chain);
        RunResult r = sh(dir,
                         "cat plain | " + qeb("-e -m " + options + " '" + kKey + "' -o- /dev/stdin") + " > out.QEB");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        expectLikeFromFile(dir, options, "out.QEB", "STDIN");
        expectDecryptsFromPipe(dir, "out.QEB", plain);
      }
  }
}

TEST(PipeEncryption, HeaderlessBothWaysThroughStandardOutputCarriesOnlyData) {
  TempDir dir;
  for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{81920}, std::size_t{100003}}) {
    const Bytes plain = randomBytes(size, size + 1);
    writeFile(dir / "plain", plain);
    RunResult r = sh(dir, "cat plain | " + qeb("-e -m -n- -a5 -c2 '" + kKey + "' -o- /dev/stdin") + " > raw");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir / "raw"), size / 8 * 8 + 8);
    // The final block's line would be data on standard output.
    r = sh(dir, "cat raw | " + qeb("-d -m -n- -a5 -c2 '" + kKey + "' -o- /dev/stdin") + " > back");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readFile(dir / "back") == plain) << size;
    // The line comes with a final chunk that gives bytes.
    EXPECT_EQ(r.err.find("final_block ok") != std::string::npos, size % 20480 != 0) << r.err;
  }
}

TEST(PipeEncryption, ATarStreamGoesThroughBothWays) {
  TempDir dir;
  fs::create_directories(dir.path() / "tree" / "sub");
  writeFile(dir.path() / "tree" / "a.bin", randomBytes(300000, 1));
  writeFile(dir.path() / "tree" / "sub" / "b.txt", randomBytes(17, 2));
  RunResult r = sh(dir, "tar cf - -C tree . | " + qeb("-e -m '" + kKey + "' -o- /dev/stdin") + " | " +
                            qeb("-d -m '" + kKey + "' -o- /dev/stdin") + " | tar tf - | sort > list");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "list"), "./\n./a.bin\n./sub/\n./sub/b.txt\n");
  r = sh(dir, "tar cf - -C tree . > t.tar && cat t.tar | " + qeb("-e -m '" + kKey + "' -o- /dev/stdin") + " | " +
                  qeb("-d -m '" + kKey + "' -o- /dev/stdin") + " | cmp - t.tar");
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// ---- standard output carries data or texts, never both

TEST(StandardOutput, TheListingAndTheWipesLineGoToStandardErrorWhileItCarriesData) {
  TempDir dir;
  const Bytes plain = randomBytes(5000, 3);
  writeFile(dir / "plain.txt", plain);
  // Verbose, so the listing and the line ends would go to standard output.
  RunResult r = sh(dir, qeb("-e '" + kKey + "' -s1 -o- plain.txt") + " > c.QEB");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("PLAIN.TXT"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("in_file_size = 5000"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir / "plain.txt"));
  const Fields fields = fieldsOf(readFile(dir / "c.QEB"));
  EXPECT_EQ(fields.size, 5000u);
  EXPECT_EQ(fields.body.size(), 5000u);
  r = sh(dir, qeb("-d '" + kKey + "' -o- c.QEB") + " > back");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(dir / "back") == plain);
  EXPECT_NE(r.err.find("PLAIN.TXT"), std::string::npos) << r.err;
  // A stand-in for /dev/stdout is standard output too.
  fs::create_symlink("/proc/self/fd/1", dir / "stdout");
  r = sh(dir, qeb("-d '" + kKey + "' -ostdout c.QEB") + " > back");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(dir / "back") == plain);
  EXPECT_NE(r.err.find("PLAIN.TXT"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
  // A file named - is written as ./-.
  r = sh(dir, qeb("-d -m '" + kKey + "' -o./- c.QEB"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(dir / "-") == plain);
}

TEST(StandardOutput, HeaderlessDecryptionWritesIntoItNeverBesideIt) {
  TempDir dir;
  const Bytes plain = randomBytes(1000, 4);
  writeFile(dir / "plain", plain);
  ASSERT_EQ(sh(dir, qeb("-e -m -n- '" + kKey + "' -oraw.bin plain")).exitCode, 0);
  fs::create_symlink("/proc/self/fd/1", dir / "stdout");
  for (const std::string output : {"-o-", "-ostdout"}) {
    RunResult r = sh(dir, qeb("-d -m -n- '" + kKey + "' " + output + " raw.bin") + " > back");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readFile(dir / "back") == plain) << output;
    EXPECT_NE(r.err.find("final_block ok"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir / "stdout.OUT"));
    EXPECT_FALSE(fileExists(dir / "-.OUT"));
  }
}

// ---- where the output of a pipe or a device goes

TEST(PipeOutputs, ABareNameLandsInTheCurrentDirectoryNeverBesideTheDevice) {
  TempDir dir;
  fs::create_directory(dir.path() / "dev");
  fs::create_symlink("/dev/stdin", dir.path() / "dev" / "stdin");
  const Bytes plain = randomBytes(3000, 5);
  writeFile(dir / "plain", plain);
  RunResult r = sh(dir, "cat plain | " + qeb("-e -m '" + kKey + "' dev/stdin"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fileExists(dir / "stdin.QEB"));
  EXPECT_EQ(fieldsOf(readFile(dir / "stdin.QEB")).name, "STDIN");
  ASSERT_EQ(sh(dir, qeb("-e -m -n- '" + kKey + "' -oraw.bin plain")).exitCode, 0);
  r = sh(dir, "cat raw.bin | " + qeb("-d -m -n- '" + kKey + "' -orestored dev/stdin"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(dir / "restored.OUT") == plain);
  EXPECT_FALSE(fileExists(dir.path() / "dev" / "restored.OUT"));
  EXPECT_FALSE(fileExists(dir.path() / "dev" / "stdin.QEB"));
}

TEST(PipeOutputs, NoOutputIsMadeAmongTheSystemsProcesses) {
  TempDir dir;
  writeText(dir / "plain", "plain");
  RunResult r = sh(dir, qeb("-e -m '" + kKey + "' -o/proc/self/plain.QEB plain"));
  expectNotDone(r);
  EXPECT_NE(r.err.find("/proc/self/plain.QEB: would be made among the system's devices or processes"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fileExists(dir / "plain"));
}

// ---- an input read from a pipe, on the pass's threads

constexpr std::size_t kChunkBytes = 20480;
constexpr std::size_t kPieceBytes = 4 * kChunkBytes;      // what a cipher thread takes at a time
constexpr std::size_t kTransferBytes = 52 * kChunkBytes;  // what is read and written at a time

// Plain sizes around the block, piece and transfer boundaries, and more
// transfers than a ring holds; a headerless body of T - 1 plain bytes is T
// bytes of ciphertext, which ends on a transfer's end exactly, and one of
// T - 9 ends a block before it.
const std::vector<std::size_t> kPipeSizes = {0,
                                             1,
                                             7,
                                             8,
                                             9,
                                             kPieceBytes + 1,
                                             kTransferBytes - 9,
                                             kTransferBytes - 1,
                                             kTransferBytes,
                                             kTransferBytes + 1,
                                             3 * kTransferBytes - 1,
                                             3 * kTransferBytes,
                                             3 * kTransferBytes + 1};

struct PipeInputCase {
  const char* name;
  bool encrypt;
  bool container;
  int chain;
};

void PrintTo(const PipeInputCase& c, std::ostream* os) { *os << c.name; }

// What one run left: its exit code, its messages and standard output.
struct StreamOutcome {
  std::string code;
  std::string err;
  Bytes out;
};

class PipeInput : public ::testing::TestWithParam<PipeInputCase> {
 protected:
  std::string cipherWords(const PipeInputCase& c) const {
    return "-m -c" + std::to_string(c.chain) + (c.container ? "" : " -n-") + " '" + kKey + "'";
  }

  // The run with `feed` as its standard input ("< name", or a writer and a
  // pipe) and a pipe as its standard output.
  StreamOutcome run(const TempDir& dir, const std::string& feed, bool asPipe, const std::string& words,
                    const char* threads) {
    fs::remove(dir / "out");
    const std::string run = "(" + qeb(words + " -o- -") + "; echo $? > code)";
    const RunResult r = sh(dir, asPipe ? feed + " | " + run + " | cat > out" : run + " " + feed + " | cat > out",
                           {{"QEB_THREADS", threads}});
    return {readText(dir / "code"), r.err, readFile(dir / "out")};
  }
};

// The same input through a pipe, fed by a writer that writes in pieces of
// a size no boundary shares, gives what it gives as standard input from a
// regular file, on one thread and on four: the same messages and exit
// code; decrypting, the same bytes; encrypting, the same ciphertext but
// for pad bytes (and the header's time), which decrypts to the input.
TEST_P(PipeInput, GivesWhatTheSameInputFromAFileGives) {
  const PipeInputCase& c = GetParam();
  TempDir dir;
  // Decrypting, verbose: the listing, the progress marks and the final
  // block's line must come as they do from the file.
  const std::string words = c.encrypt ? "-e " + cipherWords(c) : "-d " + cipherWords(c) + " -m+";
  for (const std::size_t size : kPipeSizes) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const Bytes plain = randomBytes(size, size + 3);
    writeFile(dir / "plain", plain);
    std::string input = "plain";
    if (!c.encrypt) {
      fs::remove(dir / "input.QEB");
      RunResult made = sh(dir, qeb("-e " + cipherWords(c) + " -oinput.QEB plain"));
      ASSERT_EQ(made.exitCode, 0) << made.err;
      input = "input.QEB";
    }
    const StreamOutcome fromFile = run(dir, "< " + input, false, words, "1");
    ASSERT_EQ(fromFile.code, "0\n") << fromFile.err;
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string("QEB_THREADS=") + threads);
      const StreamOutcome piped = run(dir, "dd if=" + input + " bs=7777 status=none", true, words, threads);
      EXPECT_EQ(piped.code, fromFile.code) << piped.err;
      EXPECT_EQ(piped.err, fromFile.err);
      if (!c.encrypt) {
        EXPECT_TRUE(piped.out == plain);
        continue;
      }
      ASSERT_EQ(piped.out.size(), fromFile.out.size());
      Bytes body = piped.out, fileBody = fromFile.out;
      if (c.container) {
        const Fields fields = fieldsOf(piped.out), fileFields = fieldsOf(fromFile.out);
        EXPECT_EQ(fields.choices, fileFields.choices);
        EXPECT_EQ(fields.size, plain.size());
        EXPECT_EQ(fields.record, fileFields.record);
        EXPECT_EQ(fields.name, fileFields.name);
        body = fields.body;
        fileBody = fileFields.body;
      }
      // The blocks of whole data hold no pad bytes.
      const auto whole = static_cast<std::ptrdiff_t>(plain.size() / 8 * 8);
      ASSERT_GE(body.size(), static_cast<std::size_t>(whole));
      EXPECT_TRUE(std::equal(body.begin(), body.begin() + whole, fileBody.begin()));
      writeFile(dir / "made", piped.out);
      const StreamOutcome back = run(dir, "< made", false, "-d " + cipherWords(c), "1");
      EXPECT_EQ(back.code, "0\n") << back.err;
      EXPECT_TRUE(back.out == plain) << "decrypts to the input";
    }
  }
  if (c.encrypt) return;
  // A body cut in the middle of a transfer (with a header), or one whose
  // final block holds no count byte an encryption wrote (headerless: the
  // count block left off, the data byte before it 8 or more): through the
  // pipe the run ends as from the file, with what had gone out by then.
  const Bytes plain = randomBytes(3 * kTransferBytes, 5);
  ASSERT_GE(plain.back(), 8) << "a data byte that reads as no count byte";
  writeFile(dir / "plain", plain);
  fs::remove(dir / "input.QEB");
  ASSERT_EQ(sh(dir, qeb("-e " + cipherWords(c) + " -oinput.QEB plain")).exitCode, 0);
  Bytes damaged = readFile(dir / "input.QEB");
  damaged.resize(c.container ? damaged.size() / 2 + 3 : damaged.size() - 8);
  writeFile(dir / "damaged", damaged);
  const StreamOutcome fromFile = run(dir, "< damaged", false, words, "1");
  EXPECT_NE(fromFile.code, "0\n") << fromFile.err;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("damaged, QEB_THREADS=") + threads);
    const StreamOutcome piped = run(dir, "dd if=damaged bs=7777 status=none", true, words, threads);
    EXPECT_EQ(piped.code, fromFile.code);
    EXPECT_EQ(piped.err, fromFile.err);
    EXPECT_TRUE(piped.out == fromFile.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, PipeInput,
                         ::testing::Values(PipeInputCase{"EncryptWithHeaderEcb", true, true, 1},
                                           PipeInputCase{"EncryptWithHeaderCbc", true, true, 2},
                                           PipeInputCase{"EncryptHeaderlessEcb", true, false, 1},
                                           PipeInputCase{"EncryptHeaderlessCbc", true, false, 2},
                                           PipeInputCase{"DecryptWithHeaderEcb", false, true, 1},
                                           PipeInputCase{"DecryptWithHeaderCbc", false, true, 2},
                                           PipeInputCase{"DecryptHeaderlessEcb", false, false, 1},
                                           PipeInputCase{"DecryptHeaderlessCbc", false, false, 2}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Decrypting from a pipe into a pipe, and encrypting without a header,
// holds nothing back: a reader of the output has the first transfer's data
// while the input's writer still holds the rest. The writer goes on only
// once that has arrived, so a run that waited for the input's end would
// never see it end.
TEST(PipeInput, StreamsIntoAPipeBeforeTheInputEnds) {
  TempDir dir;
  const Bytes plain = randomBytes(3 * kTransferBytes + 77, 41);
  writeFile(dir / "plain", plain);
  ASSERT_EQ(::mkfifo((dir / "go").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string words;
    std::string made;  // the input, made from plain by a run from a file; empty: plain itself
  };
  for (const Case& c : {Case{"decrypting with a header", "-d -m", "-e -m"},
                        Case{"decrypting without a header", "-d -m -n- -c2", "-e -m -n- -c2"},
                        Case{"encrypting without a header", "-e -m -n-", ""}}) {
    SCOPED_TRACE(c.name);
    std::string input = "plain";
    if (!c.made.empty()) {
      fs::remove(dir / "in.QEB");
      ASSERT_EQ(sh(dir, qeb(c.made + " '" + kKey + "' -oin.QEB plain")).exitCode, 0);
      input = "in.QEB";
    }
    const std::string half = std::to_string(2 * kTransferBytes + 5);
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string("QEB_THREADS=") + threads);
      fs::remove(dir / "early");
      fs::remove(dir / "rest");
      const RunResult r = sh(dir,
                             "{ head -c " + half + " " + input + "; read line < go; tail -c +$((" + half + " + 1)) " +
                                 input + "; } | (" + qeb(c.words + " '" + kKey + "' -o- -") +
                                 "; echo $? > code) | { dd bs=1048576 count=1 iflag=fullblock status=none of=early; "
                                 "echo > go; cat > rest; }",
                             {{"QEB_THREADS", threads}});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(readText(dir / "code"), "0\n") << r.err;
      EXPECT_EQ(fs::file_size(dir / "early"), 1048576u);
      Bytes out = readFile(dir / "early");
      const Bytes rest = readFile(dir / "rest");
      out.insert(out.end(), rest.begin(), rest.end());
      if (c.made.empty()) {
        writeFile(dir / "made", out);
        const RunResult d = sh(dir, qeb("-d -m -n- '" + kKey + "' -o- - < made") + " > back");
        ASSERT_EQ(d.exitCode, 0) << d.err;
        EXPECT_TRUE(readFile(dir / "back") == plain);
      } else {
        EXPECT_TRUE(out == plain);
      }
    }
  }
}

// ---- the bound of what a header records, and ends from outside

TEST(PipeBounds, AnInputPastTheBoundGivesNothingAndExitCodeOne) {
  // The bound lowered, so that it is met without 2 GiB: within the first
  // transfer, where the pass runs alone, and a few transfers on, where it
  // has its threads.
  for (const std::size_t bound : {std::size_t{100000}, 3 * kTransferBytes + 5}) {
    SCOPED_TRACE("bound " + std::to_string(bound));
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> lowered{{"QEB_SIZE_BOUND", std::to_string(bound)}};
    writeFile(dir / "at", randomBytes(bound, 6));
    writeFile(dir / "past", randomBytes(bound + 1, 7));
    RunResult r = sh(dir, "cat at | " + qeb("-e -m '" + kKey + "' -oat.QEB /dev/stdin"), lowered);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fieldsOf(readFile(dir / "at.QEB")).size, bound);
    for (const std::string output : {"-opast.QEB", "-o-"}) {
      r = sh(dir, "cat past | " + qeb("-e -m '" + kKey + "' " + output + " /dev/stdin") + " > stdout", lowered);
      expectNotDone(r);
      EXPECT_NE(r.err.find("/dev/stdin: went on past " + std::to_string(bound) +
                           " bytes, more than a container's header records"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(fileExists(dir / "past.QEB"));
      EXPECT_EQ(fs::file_size(dir / "stdout"), 0u) << output;
    }
    // An endless input ends at the bound too.
    r = sh(dir, qeb("-e -m '" + kKey + "' -ozero.QEB /dev/zero"), lowered);
    expectNotDone(r);
    EXPECT_FALSE(fileExists(dir / "zero.QEB"));
    // Headerless bodies record no size: no bound.
    r = sh(dir, "cat past | " + qeb("-e -m -n- '" + kKey + "' -o- /dev/stdin") + " > raw", lowered);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir / "raw"), (bound + 1) / 8 * 8 + 8);
  }
}

TEST(PipeBounds, AnInterruptedEndlessInputLeavesNothing) {
  TempDir dir;
  fs::create_directory(dir.path() / "tmp");
  for (const std::string output : {"-ozero.QEB", "-o-"}) {
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.program = "/bin/sh";
    spec.args = {"-c", "exec " + qeb("-e -m '" + kKey + "' " + output + " /dev/zero") + " > stdout"};
    spec.environment = {{"TMPDIR", (dir.path() / "tmp").string()}};
    spec.signalToSend = SIGINT;
    spec.signalAfterMs = 500;
    RunResult r = runQeb(spec);
    EXPECT_EQ(r.signal, SIGINT) << output << r.err;
    EXPECT_FALSE(fileExists(dir / "zero.QEB"));
    EXPECT_EQ(fs::file_size(dir / "stdout"), 0u) << output;
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp")) << output;
  }
}

TEST(PipeEnds, AWriterKilledHalfwayGivesAWholeContainerOfWhatArrived) {
  TempDir dir;
  const Bytes plain = randomBytes(300000, 8);
  writeFile(dir / "plain", plain);
  // The end of a pipe is the end of its data, however its writer ended.
  RunResult r = sh(dir, "(head -c 123457 plain; kill -KILL $(exec sh -c 'echo $PPID')) | " +
                            qeb("-e -m '" + kKey + "' -ocut.QEB /dev/stdin"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fieldsOf(readFile(dir / "cut.QEB")).size, 123457u);
  expectDecryptsFromPipe(dir, "cut.QEB", Bytes(plain.begin(), plain.begin() + 123457));
}

TEST(PipeEnds, AReaderThatStopsEndsTheRunAndKeepsTheSource) {
  TempDir dir;
  // More than standard output's output holds in memory.
  writeFile(dir / "plain", cheapBytes(20u << 20, 9));
  ASSERT_EQ(sh(dir, qeb("-e -m '" + kKey + "' -oc.QEB plain")).exitCode, 0);
  fs::create_directory(dir.path() / "tmp");
  const std::vector<std::pair<std::string, std::string>> tmp{{"TMPDIR", (dir.path() / "tmp").string()}};
  // Decrypting into a reader that takes 10 bytes: a failed write, the
  // source stays.
  RunResult r = sh(dir, "(" + qeb("-d -m -s '" + kKey + "' -o- c.QEB") + "; echo $? > code) | head -c 10 > got", tmp);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "code"), "3\n");
  EXPECT_TRUE(fileExists(dir / "c.QEB"));
  // Encrypting a pipe into it: nothing held back stays in the scratch place.
  r = sh(dir, "(cat plain | " + qeb("-e -m '" + kKey + "' -o- /dev/stdin") + "; echo $? > code) | head -c 10 > got",
         tmp);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "code"), "3\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
}

// ---- what is held back while the input has not ended

TEST(PipeSpool, HoldsOnlyCiphertextAndOnlyWhileTheRunLasts) {
  TempDir dir;
  fs::create_directory(dir.path() / "tmp");
  // A plain text easy to find: more than is held in memory, then the
  // writer waits until the test has looked at the scratch file.
  const std::string pattern = "PLAINTEXT-MARK-";
  std::string text;
  while (text.size() < (24u << 20)) text += pattern + std::to_string(text.size()) + "\n";
  writeText(dir / "plain", text);
  ASSERT_EQ(::mkfifo((dir / "go").c_str(), 0600), 0);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = "/bin/sh";
  // The scratch file has no name: it is found through the process's open
  // files, read, and the result left for the test.
  // Standard output a FIFO, which takes the container once, from its start.
  ASSERT_EQ(::mkfifo((dir / "stream").c_str(), 0600), 0);
  spec.args = {"-c",
               "cat stream > out.QEB & reader=$!; "
               "(cat plain; read line < go) | " +
                   qeb("-e -m '" + kKey + "' -o- /dev/stdin") +
                   " > stream & pid=$!; "
                   "found=; n=0; while [ -z \"$found\" ] && [ $n -lt 600 ]; do n=$((n+1)); "
                   "  for fd in /proc/$pid/fd/*; do case $(readlink $fd) in \"$PWD/tmp/\"*) found=$fd;; esac; done; "
                   "  [ -n \"$found\" ] || sleep 0.1; "
                   "done; "
                   // Never found (a slow machine): the writer is let go all the same,
                   // so the run ends and the expectations below say what is missing.
                   "if [ -n \"$found\" ]; then cat $found > seen; stat -L -c %a $found > mode; fi; "
                   "stat -c %s out.QEB > early; echo > go; wait $pid; code=$?; wait $reader; exit $code"};
  spec.environment = {{"TMPDIR", (dir.path() / "tmp").string()}};
  spec.timeoutMs = 120000;
  RunResult r = runQeb(spec);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  ASSERT_TRUE(fs::exists(dir / "seen")) << "the scratch file was never seen";
  const std::string seen = readText(dir / "seen");
  EXPECT_GT(seen.size(), 1u << 20);
  EXPECT_EQ(seen.find(pattern), std::string::npos);
  EXPECT_EQ(readText(dir / "mode"), "600\n");
  // Nothing reaches standard output before the input has ended.
  EXPECT_EQ(readText(dir / "early"), "0\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
  expectDecryptsFromPipe(dir, "out.QEB", Bytes(text.begin(), text.end()));
}

// ---- standard output that is a regular file

// Standard output is a regular file standing at its end: the container is
// written as it comes from where the file stood and its header completed
// there; else (a pipe, appending, a file standing short of its end) it is
// held back. What is held back beyond memory needs the scratch place, so
// a run with none tells which of the two happened.
struct StandardOutputCase {
  const char* name;
  std::string command;                // `QEB` stands for the run; in a directory holding plain
  std::optional<std::string> before;  // what out holds before the run
  std::string lead;                   // what goes before the container in out after the run
  bool inPlace;
};

void PrintTo(const StandardOutputCase& c, std::ostream* os) { *os << c.name; }

class StandardOutputFile : public ::testing::TestWithParam<StandardOutputCase> {};

std::string withRun(std::string command, const std::string& run) {
  command.replace(command.find("QEB"), 3, run);
  return command;
}

TEST_P(StandardOutputFile, IsWrittenInPlaceOrHeldBack) {
  const StandardOutputCase& c = GetParam();
  TempDir dir;
  // More than is held in memory.
  const Bytes plain = cheapBytes(kSpoolMemoryBytesForTests + 12345, 21);
  writeFile(dir / "plain", plain);
  const std::string run = qeb("-e -m '" + kKey + "' -o-");
  const std::vector<std::pair<std::string, std::string>> noScratch{{"TMPDIR", (dir.path() / "none").string()}};
  if (c.before) writeText(dir / "out", *c.before);
  RunResult r = sh(dir, withRun(c.command, run), noScratch);
  if (c.inPlace) {
    ASSERT_EQ(r.exitCode, 0) << r.err;
  } else {
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(dir / "none"), std::string::npos) << r.err;
    // Nothing reached the stream.
    EXPECT_TRUE(readText(dir / "out") == c.before.value_or(std::string()));
    // A scratch place that takes less than is held beyond memory (the
    // file size limit stands for a full file system): the same, and the
    // scratch place left empty.
    fs::create_directory(dir.path() / "tmp");
    if (c.before) writeText(dir / "out", *c.before);
    RunSpec full;
    full.directory = dir.path().string();
    full.program = "/bin/sh";
    full.args = {"-c", withRun(c.command, run)};
    full.environment = {{"TMPDIR", (dir.path() / "tmp").string()}};
    full.fileSizeLimit = 4096;
    full.timeoutMs = 120000;
    r = runQeb(full);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find((dir.path() / "tmp").string() + ": writing failed (File too large)"), std::string::npos)
        << r.err;
    EXPECT_TRUE(readText(dir / "out") == c.before.value_or(std::string()));
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
    // With a scratch place it goes through.
    if (c.before) writeText(dir / "out", *c.before);
    r = sh(dir, withRun(c.command, run), {{"TMPDIR", (dir.path() / "tmp").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
  }
  const Bytes out = readFile(dir / "out");
  ASSERT_GE(out.size(), c.lead.size());
  EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.lead.size())), c.lead);
  writeFile(dir / "c.QEB", Bytes(out.begin() + static_cast<std::ptrdiff_t>(c.lead.size()), out.end()));
  const Fields fields = fieldsOf(readFile(dir / "c.QEB"));
  EXPECT_EQ(fields.size, plain.size());
  EXPECT_NE(fields.record, 0u);
  // The check record is verified on the way back.
  expectDecryptsFromPipe(dir, "c.QEB", plain);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, StandardOutputFile,
    ::testing::Values(StandardOutputCase{"a_new_file", "cat plain | QEB - > out", std::nullopt, "", true},
                      StandardOutputCase{"a_file_cut_by_the_shell", "cat plain | QEB - > out", "old", "", true},
                      StandardOutputCase{"standing_after_earlier_writes", "{ printf lead; cat plain | QEB -; } > out",
                                         std::nullopt, "lead", true},
                      StandardOutputCase{"by_its_device_name", "{ printf lead; cat plain | QEB /dev/stdin; } > out",
                                         std::nullopt, "lead", true},
                      StandardOutputCase{"appended", "cat plain | QEB - >> out", "lead", "lead", false},
                      StandardOutputCase{"standing_short_of_its_end", "cat plain | QEB - 1<> out", "old data", "",
                                         false},
                      StandardOutputCase{"a_pipe", "cat plain | (QEB -; echo $? > code) | cat > out; exit $(cat code)",
                                         std::nullopt, "", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(StandardOutputFile, TakesAFileOfKnownSizeAndGivesDecryptionBackWithoutScratch) {
  TempDir dir;
  const Bytes plain = cheapBytes(kSpoolMemoryBytesForTests + 999, 22);
  writeFile(dir / "plain", plain);
  const std::vector<std::pair<std::string, std::string>> noScratch{{"TMPDIR", (dir.path() / "none").string()}};
  RunResult r = sh(dir, "{ printf lead; " + qeb("-e -m '" + kKey + "' -o- plain") + "; } > out", noScratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes out = readFile(dir / "out");
  ASSERT_GT(out.size(), 4u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "lead");
  writeFile(dir / "c.QEB", Bytes(out.begin() + 4, out.end()));
  EXPECT_EQ(fieldsOf(readFile(dir / "c.QEB")).size, plain.size());
  // Decrypting into standard output holds nothing back, into a file or a pipe.
  for (const std::string into : {" > back", " | cat > back"}) {
    r = sh(dir, "cat c.QEB | " + qeb("-d -m '" + kKey + "' -o- -") + into, noScratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readFile(dir / "back") == plain) << into;
  }
}

// A failed encryption into standard output's file leaves the file as it
// was before the run wrote to it, as an output held back does, and the
// message says nothing was written.
struct CutBackCase {
  const char* name;
  std::size_t size;  // of the input
  std::vector<std::pair<std::string, std::string>> environment;
  std::optional<rlim_t> fileSizeLimit;
  int exitCode;
  std::string said;  // in the message
};

void PrintTo(const CutBackCase& c, std::ostream* os) { *os << c.name; }

class StandardOutputCutBack : public ::testing::TestWithParam<CutBackCase> {};

TEST_P(StandardOutputCutBack, LeavesTheFileAsItWas) {
  const CutBackCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "plain", randomBytes(c.size, 23));
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = "/bin/sh";
  spec.args = {"-c", "{ printf lead; cat plain | " + qeb("-e -m '" + kKey + "' -o- -") + "; } > out"};
  spec.environment = c.environment;
  spec.fileSizeLimit = c.fileSizeLimit;
  spec.timeoutMs = 120000;
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(readText(dir / "out"), "lead");
  EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("stays"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StandardOutputCutBack,
    ::testing::Values(CutBackCase{"a_write_that_fails",
                                  300000,
                                  {},
                                  100000,
                                  3,
                                  "writing failed (File too large); the partial output was removed"},
                      CutBackCase{"an_input_past_the_bound",
                                  100001,
                                  {{"QEB_SIZE_BOUND", "100000"}},
                                  std::nullopt,
                                  1,
                                  "went on past 100000 bytes, more than a container's header records; nothing was "
                                  "written"}),
    [](const auto& param) { return std::string(param.param.name); });

// Standard input that carries an input of the run is never read for a key:
// without a terminal the run stops before anything is written, naming the
// input; with -k the same commands go through.
struct DataInputCase {
  const char* name;
  std::string command;  // in a directory holding plain and c.QEB (key kKey)
  int exitCode;
  std::string named;   // the input the refusal names; empty: none
  std::string output;  // the file the run leaves; empty: none
};

void PrintTo(const DataInputCase& c, std::ostream* os) { *os << c.name; }

class KeyFromStandardInput : public ::testing::TestWithParam<DataInputCase> {};

TEST_P(KeyFromStandardInput, IsNeverTheRunsOwnInput) {
  const DataInputCase& c = GetParam();
  TempDir dir;
  // The first lines of the plain text would make a key typed twice.
  writeText(dir / "plain", "k1\nk1\nthe rest of a private text\n");
  ASSERT_EQ(sh(dir, qeb("-e -m '" + kKey + "' -oc.QEB plain")).exitCode, 0);
  RunResult r = sh(dir, c.command);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  if (!c.named.empty()) {
    EXPECT_NE(r.err.find(c.named + ": is standard input"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-kKEY or a key file"), std::string::npos) << r.err;
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"c.QEB", "plain"};
  if (!c.output.empty()) expected.push_back(c.output);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  if (c.output == "back") {
    EXPECT_EQ(readText(dir / "back"), readText(dir / "plain"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, KeyFromStandardInput,
    ::testing::Values(
        DataInputCase{"EncryptingAPipe", "cat plain | " + qeb("-e -m -oout.QEB /dev/stdin"), 10, "/dev/stdin", ""},
        DataInputCase{"EncryptingTheRedirectedFile", qeb("-e -m -oout.QEB plain") + " < plain", 10, "plain", ""},
        DataInputCase{"DecryptingAPipe", "cat c.QEB | " + qeb("-d -m -oback /dev/fd/0"), 10, "/dev/fd/0", ""},
        DataInputCase{"DecryptingTheRedirectedFile", qeb("-d -m -oback c") + " < c.QEB", 10, "c", ""},
        DataInputCase{"EncryptingAPipeWithAKey", "cat plain | " + qeb("-e -m '" + kKey + "' -oout.QEB /dev/stdin"), 0,
                      "", "out.QEB"},
        DataInputCase{"DecryptingAPipeWithAKey", "cat c.QEB | " + qeb("-d -m '" + kKey + "' -oback /dev/stdin"), 0, "",
                      "back"}),
    [](const ::testing::TestParamInfo<DataInputCase>& param) { return std::string(param.param.name); });

// ---- one stream holds one container

// Outputs of several files one after another in one stream would read back
// as the first alone: such a command line is refused before anything is
// done, with one line naming the output, and nothing reaches the stream.
TEST(StreamOutputs, TakeTheOutputOfOneFileOnly) {
  struct Case {
    std::string words;  // before the inputs
    std::string inputs;
    std::string redirect;  // after the command
    std::string named;     // the output the line names
  };
  const Case cases[] = {
      {"-e -s", "p q", " > out", "-o-"},
      {"-e -s -o/dev/stdout", "p q", " > out", "-o/dev/stdout"},
      {"-e -s -o/dev/null", "p q", "", "-o/dev/null"},
      {"-e -s -ofifo", "p q", "", "-ofifo"},
      {"-d -s", "p.QEB q.QEB", " > out", "-o-"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeText(dir / "p", "first plain text");
    writeText(dir / "q", "second plain text");
    ASSERT_EQ(sh(dir, qeb("-e -m '" + kKey + "' p q")).exitCode, 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string words = c.words + (c.named == "-o-" ? " -o-" : "");
    // The FIFO held open for reading, so that a write into it never waits.
    RunResult r = sh(dir, "exec 3<>fifo; " + qeb("-m '" + kKey + "' " + words + " " + c.inputs) + c.redirect);
    EXPECT_EQ(r.exitCode, exitStatusOf(kExitRefused)) << c.words << r.err;
    EXPECT_EQ(r.err, noticeLine(kMessages, kSlotStreamTakesOneFile, c.named, "2")) << c.words;
    EXPECT_EQ(r.out, "") << c.words;
    if (!c.redirect.empty()) {
      EXPECT_EQ(readText(dir / "out"), "") << c.words;
    }
    for (const char* source : {"p", "q", "p.QEB", "q.QEB"}) EXPECT_TRUE(fileExists(dir / source)) << c.words << source;
  }
  // Listing writes no output: -o- is no stream to it.
  TempDir dir;
  writeText(dir / "p", "first");
  writeText(dir / "q", "second");
  ASSERT_EQ(sh(dir, qeb("-e -m '" + kKey + "' p q")).exitCode, 0);
  RunResult r = sh(dir, qeb("-o- p.QEB q.QEB"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("P"), std::string::npos) << r.out;
}

// ---- what reached a stream, told as it is

// A wrong key found at the final count byte of a headerless body read from
// a pipe: into a stream all but the last chunk has gone out by then, and
// the message says so; into a file nothing is published.
TEST(StreamOutputs, AWrongKeyFoundAtTheEndTellsWhatHadGoneOut) {
  TempDir dir;
  // More than one transfer of the pass: the first goes out before the last is read.
  writeFile(dir / "plain", cheapBytes(3u << 20, 21));
  ASSERT_EQ(sh(dir, qeb("-e -m -n- '" + kKey + "' -oraw.bin plain")).exitCode, 0);
  const Bytes raw = readFile(dir / "raw.bin");
  // A wrong key whose final count byte reads 8 or more, found for this body
  // (its pad bytes come from the clock).
  std::string wrong;
  for (int i = 0; wrong.empty(); ++i) {
    const std::string candidate = "wrong" + std::to_string(i);
    Key key{};
    ASSERT_EQ(deriveKey(candidate, key), KeyResult::ok);
    Bytes last(raw.end() - 8, raw.end());
    decipherInPlace(key, 1, 1, 8, last);
    if (last.back() >= 8) wrong = candidate;
  }
  struct Case {
    std::string output;
    std::string redirect;
    bool streamed;
  };
  for (const Case& c : {Case{"-o-", " > back", true}, Case{"-oback", "", false}}) {
    fs::remove(dir.path() / "back");
    RunResult r = sh(dir, "cat raw.bin | " + qeb("-d -m -n- -k" + wrong + " " + c.output + " /dev/stdin") + c.redirect);
    EXPECT_EQ(r.exitCode, exitStatusOf(kMsgWrongKey)) << c.output << r.err;
    if (c.streamed) {
      EXPECT_EQ(r.err, noticeLine(kMessages, kSlotWrongKeyStreamed, "/dev/stdin", "standard output")) << r.err;
      EXPECT_GT(fs::file_size(dir / "back"), 0u) << "the stream got all but the last chunk";
    } else {
      EXPECT_EQ(r.err, "qeb: /dev/stdin: " + messageText(kMessages, kMsgWrongKey) + "\n") << r.err;
      EXPECT_FALSE(fileExists(dir / "back")) << "nothing published";
      EXPECT_FALSE(fileExists(dir / "back.OUT")) << "nothing published";
    }
  }
}

// A source that changes while it is read into a stream: its whole container
// is in the stream by then, and the message says so. The reader takes one
// byte, changes the source while qeb waits to write the rest, then takes
// the rest.
TEST(StreamOutputs, ASourceChangedWhileReadTellsItsOutputWentOut) {
  const std::string reader = "{ dd bs=1 count=1 of=first 2>/dev/null; printf more >> big; cat > rest; }";
  struct Case {
    std::string command;
    std::string stream;
  };
  const Case cases[] = {
      {"{ " + qeb("-e -m -s '" + kKey + "' -o- big") + " 2> err; echo $? > status; } | " + reader, "standard output"},
      {qeb("-e -m -s '" + kKey + "' -ofifo big") + " 2> err & " + reader + " < fifo; wait $!; echo $? > status",
       "fifo"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Far more than a pipe holds: the pass cannot end before the rest is read.
    const Bytes plain = cheapBytes(1u << 20, 5);
    writeFile(dir / "big", plain);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    RunResult r = sh(dir, c.command);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readText(dir / "status"), "1\n") << c.stream;
    EXPECT_EQ(readText(dir / "err"), noticeLine(kMessages, kSlotChangedWhileReadStreamed, "big", c.stream)) << c.stream;
    Bytes changed = plain;
    for (char m : std::string("more")) changed.push_back(static_cast<std::uint8_t>(m));
    EXPECT_TRUE(readFile(dir / "big") == changed) << "the source is kept";
    // What the stream got is the whole container of what was read.
    Bytes got = readFile(dir / "first");
    const Bytes rest = readFile(dir / "rest");
    got.insert(got.end(), rest.begin(), rest.end());
    writeFile(dir / "got.QEB", got);
    ASSERT_EQ(sh(dir, qeb("-d -m '" + kKey + "' -oback got.QEB")).exitCode, 0) << c.stream;
    EXPECT_TRUE(readFile(dir / "back") == plain) << c.stream;
  }
}

// ---- standard input from a file

// A file redirected into qeb and named /dev/stdin lends its output no
// directory, as a pipe does: the output lands in the current directory,
// and the name that leads to it is never moved or removed.
TEST(RedirectedStandardInput, ItsOutputLandsInTheCurrentDirectory) {
  struct Case {
    std::string command;
    std::string output;  // in the current directory; its stored name
    std::string storedName;
    int exitCode;
  };
  const Case cases[] = {
      {qeb("-e -m '" + kKey + "' -oout.QEB /dev/stdin") + " < plain", "out.QEB", "OUT", 0},
      {qeb("-e -m '" + kKey + "' /dev/stdin") + " < plain", "stdin.QEB", "STDIN", 0},
      {qeb("-e -m -s '" + kKey + "' link") + " < plain", "link.QEB", "STDIN", 1},
      {qeb("-d -m -n- '" + kKey + "' /dev/stdin") + " < raw.bin", "stdin.OUT", "", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Bytes plain = randomBytes(5000, 8);
    writeFile(dir / "plain", plain);
    ASSERT_EQ(sh(dir, qeb("-e -m -n- '" + kKey + "' -oraw.bin plain")).exitCode, 0);
    fs::create_symlink("/dev/stdin", dir / "link");
    RunResult r = sh(dir, c.command);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.command << r.err;
    ASSERT_TRUE(fileExists(dir / c.output)) << c.command << r.err;
    if (c.exitCode != 0) {
      EXPECT_EQ(r.err, noticeLine(kMessages, kSlotStandardInputKept, "link")) << r.err;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link")) << "the name is not the source's";
    EXPECT_TRUE(readFile(dir / "plain") == plain);
    if (c.storedName.empty()) {
      EXPECT_TRUE(readFile(dir / c.output) == plain);
      continue;
    }
    EXPECT_EQ(fieldsOf(readFile(dir / c.output)).name, c.storedName);
    ASSERT_EQ(sh(dir, qeb("-d -m '" + kKey + "' -oback " + c.output)).exitCode, 0);
    EXPECT_TRUE(readFile(dir / "back") == plain) << c.command;
  }
}

}  // namespace
}  // namespace qeb::test
