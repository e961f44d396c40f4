// The check record through the built qeb: the four header bytes at file
// offsets 21-24 against the record computed from the ciphers' reference
// forms and the CRC-32's definition, for bodies of every kind of end and
// on every path and thread count; what decrypting does when the record
// does not match (a key right only in its first 8 bytes, a byte changed
// anywhere in the body), where the bytes can still be had, which sources
// may go, and containers without a record, which decrypt as they always
// did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cipher/cipher_path.hpp"
#include "support/check_record.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

// Goes to qeb behind -k= and through keyOf into the reference computation, so both sides work from
// the same 16 bytes.
const std::string kHex = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
// The same key bytes 0-7, other bytes 8-15: the key check cannot tell them.
const std::string kNearHex = "0F1E2D3C4B5A6978FFFFFFFFFFFFFFFF";
// 1,064,960 bytes, the size of one transfer. Bodies are sized just past a multiple of it to make a
// run need a further, partly filled one.
constexpr std::size_t kTransfer = 52 * 20480;

// The hex text must decode to at most 16 bytes, since the copy does not check the length. A
// shorter text leaves the remaining key bytes zero.
Key16 keyOf(const std::string& hex) {
  const Bytes bytes = fromHex(hex);
  Key16 key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The run takes place in the temporary directory, so the tests pass bare file names and get bare
// names back in messages.
RunResult qebIn(const TempDir& dir, std::vector<std::string> args,
                std::vector<std::pair<std::string, std::string>> environment = {}) {
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = std::move(args);
  spec.environment = std::move(environment);
  return runQeb(spec);
}

// Encrypts `plain` as plain.bin into plain.QEB with these cipher words.
Bytes encrypt(const TempDir& dir, const Bytes& plain, const std::vector<std::string>& words,
              std::vector<std::pair<std::string, std::string>> environment = {}) {
  writeFile(dir / "plain.bin", plain);
  std::vector<std::string> args{"-e", "-m", "-k=" + kHex, "-oplain.QEB"};
  // The cipher words go in after the fixed options and before the file name, which has to stay
  // last.
  args.insert(args.end(), words.begin(), words.end());
  args.push_back("plain.bin");
  const RunResult r = qebIn(dir, args, std::move(environment));
  // An ASSERT returns without a value and so cannot stand in a function that returns Bytes. After
  // a failure here the helper goes on to read the container.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  fs::remove(dir.path() / "plain.bin");
  return readFile(dir / "plain.QEB");
}

// Hex text makes a failed comparison show the four record bytes as eight readable digits.
std::string recordText(const std::array<std::uint8_t, 4>& record) { return toHex(record.data(), 4); }

// The common start of the message. Tests that also care about the cause append the rest of the
// sentence to it.
const std::string kMismatch = "plain.QEB: does not decrypt to the data its check record vouches for";

// ---------------------------------------------------------------------------
// The record's bytes

TEST(CheckRecord, IsTheCascadeOfTheCrcAndTheSizeForEveryBodyEnd) {
  const Key16 key = keyOf(kHex);
  // No data, less than a block, one block, several pieces of the pass and
  // more than one of its transfers (the pass on its threads).
  for (std::size_t size :
       {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{3 * 81920 + 5}, 2 * kTransfer + 77}) {
    const Bytes plain = randomBytes(size, 900 + size);
    for (int mask : {1, 4, 7})
      for (int chain : {1, 2}) {
        SCOPED_TRACE("size " + std::to_string(size) + " -a" + std::to_string(mask) + " -c" + std::to_string(chain));
        TempDir dir;
        const Bytes container = encrypt(dir, plain,
                                        {"-a" + std::to_string(mask), "-c" + std::to_string(chain), "-r=16"});
        // The expected record is computed without the chain mode, so -c1 and -c2 must give the
        // same four bytes for the same key, mask, rounds and data.
        EXPECT_EQ(recordText(recordOf(container)),
                  recordText(expectedCheckRecord(key, static_cast<unsigned>(mask), 16, plain)));
        const RunResult back = qebIn(dir, {"-d", "-m", "-k=" + kHex, "-oback.bin", "plain.QEB"});
        ASSERT_EQ(back.exitCode, 0) << back.err;
        EXPECT_TRUE(readFile(dir / "back.bin") == plain);
      }
  }
}

TEST(CheckRecord, IsTheSameOnEveryPathAndThreadCountBothWays) {
  const Key16 key = keyOf(kHex);
  // Three full transfers and 4321 bytes more. As 4321 is 540 blocks of 8 and one byte, the last
  // block holds a single byte of data.
  const Bytes plain = randomBytes(3 * kTransfer + 4321, 77);
  // The runs below give no -r, so the 8 rounds here also pin down the default.
  const std::string expected = recordText(expectedCheckRecord(key, 7, 8, plain));
  for (CipherPath path : kCipherPaths)
    for (const char* threads : {"1", "3", "16"}) {
      SCOPED_TRACE(std::string(cipherPathName(path)) + ", " + threads + " threads");
      // The same path and thread count serve encryption and decryption, so the record is both made
      // and checked under each pair.
      const std::vector<std::pair<std::string, std::string>> environment{{"QEB_CIPHER_PATH", cipherPathName(path)},
                                                                         {"QEB_THREADS", threads}};
      TempDir dir;
      EXPECT_EQ(recordText(recordOf(encrypt(dir, plain, {"-a7"}, environment))), expected);
      const RunResult back = qebIn(dir, {"-d", "-m", "-k=" + kHex, "-oback.bin", "plain.QEB"}, environment);
      ASSERT_EQ(back.exitCode, 0) << back.err;
      EXPECT_TRUE(readFile(dir / "back.bin") == plain);
    }
}

TEST(CheckRecord, GoesAheadOfTheBodyIntoStandardOutputAndFromAPipe) {
  const Key16 key = keyOf(kHex);
  const Bytes plain = randomBytes(kTransfer + 99, 78);
  const std::string expected = recordText(expectedCheckRecord(key, 5, 8, plain));
  TempDir dir;
  writeFile(dir / "plain.bin", plain);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = "/bin/sh";
  // The program's path stands in single quotes because the shell splits this text into words.
  const std::string qeb = "'" + std::string(QEB_BINARY) + "' -e -m -a5 -k=" + kHex;
  // The record lies ahead of the body but depends on all the plain data. The three commands cover
  // a named file to standard output, a pipe to standard output and a pipe to a named file; a pipe
  // can be read only once.
  for (const std::string& command :
       {qeb + " -o- plain.bin > out.QEB", "cat plain.bin | " + qeb + " -o- /dev/stdin > out.QEB",
        "cat plain.bin | " + qeb + " -oout.QEB /dev/stdin"}) {
    SCOPED_TRACE(command);
    spec.args = {"-c", command};
    const RunResult r = runQeb(spec);
    // Where there is a pipeline, qeb is its last command, so the shell's exit code is that of qeb.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(recordText(recordOf(readFile(dir / "out.QEB"))), expected);
    // Without this, a command that wrote nothing could pass on the container left by the one
    // before.
    fs::remove(dir.path() / "out.QEB");
  }
}

// ---------------------------------------------------------------------------
// A record that does not match

TEST(CheckRecord, AKeyRightOnlyInItsFirstEightBytesWritesNothingAndKeepsTheContainer) {
  const Bytes plain = randomBytes(50000, 79);
  // FEAL-N and DES take key bytes 0-7 alone: the near key is their key.
  for (int mask = 1; mask <= 7; ++mask) {
    SCOPED_TRACE("-a" + std::to_string(mask));
    // Bit 4 of the mask selects IDEA, the one cipher here that uses key bytes 8-15. Masks 1 to 3
    // therefore decrypt correctly with the near key, and masks 4 to 7 must report a mismatch.
    const bool idea = (mask & 4) != 0;
    TempDir dir;
    const Bytes container = encrypt(dir, plain, {"-a" + std::to_string(mask), "-c2"});
    for (const char* disposal : {"-s-", "-s", "-s1"}) {
      const RunResult r = qebIn(dir, {"-d", "-m", disposal, "-k=" + kNearHex, "-oback.bin", "plain.QEB"});
      if (!idea) {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(readFile(dir / "back.bin") == plain);
        // A successful run with -s or -s1 may have removed the container, so it is put back for
        // the next disposal. The mismatch branch needs no such step, as it requires the container
        // to be unchanged.
        writeFile(dir / "plain.QEB", container);
        fs::remove(dir.path() / "back.bin");
        continue;
      }
      expectNotDone(r);
      EXPECT_TRUE(contains(r.err, kMismatch + ": the key is wrong after its 8th character, or the "
                                              "container is damaged"))
          << r.err;
      // The message has to name the option that still gets the bytes out.
      EXPECT_TRUE(contains(r.err, "-o-")) << r.err;
      EXPECT_FALSE(fileExists(dir / "back.bin")) << disposal;
      EXPECT_EQ(readFile(dir / "plain.QEB"), container) << disposal;
    }
  }
}

TEST(CheckRecord, ThePhraseThatDiffersAfterItsEighthCharacterNoLongerCostsTheContainer) {
  TempDir dir;
  writeText(dir / "report.txt", "quarterly figures");
  ASSERT_EQ(qebIn(dir, {"-e", "-a7", "-c2", "-m", "-kcorrect horse", "-ostrong.QEB", "--", "report.txt"}).exitCode, 0);
  const Bytes container = readFile(dir / "strong.QEB");
  // Both phrases begin with "correct ", seven letters and a space, so they agree in exactly the
  // first 8 characters and the key check lets this one through.
  RunResult r = qebIn(dir, {"-d", "-m", "-kcorrect battery", "-s", "--", "strong.QEB"});
  expectNotDone(r);
  EXPECT_TRUE(contains(r.err, "strong.QEB: does not decrypt to the data its check record")) << r.err;
  EXPECT_EQ(readFile(dir / "strong.QEB"), container);
  EXPECT_FALSE(fileExists(dir / "REPORT.TXT"));
  // The same command with the right phrase must now write the file and remove the container, which
  // shows that the wrong phrase alone held both back. Without -o, the output is expected under the
  // upper-case name.
  r = qebIn(dir, {"-d", "-m", "-kcorrect horse", "-s", "--", "strong.QEB"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "REPORT.TXT"), "quarterly figures");
  EXPECT_FALSE(fileExists(dir / "strong.QEB"));
}

TEST(CheckRecord, AByteChangedAnywhereInTheBodyOrTheRecordIsFound) {
  const std::size_t size = 3 * kTransfer + 20480 * 5 + 3;  // several transfers, a short last block
  const Bytes plain = randomBytes(size, 80);
  for (const std::vector<std::string>& words : {std::vector<std::string>{"-a1"}, {"-a7", "-c2"}, {"-a6", "-c1"}}) {
    SCOPED_TRACE(words[0]);
    TempDir dir;
    const Bytes container = encrypt(dir, plain, words);
    // Byte 25 holds the length of a variable part that follows the 26 fixed bytes. With a 9 there,
    // the body would begin at offset 35.
    const std::size_t body = 26 + container[25];
    const std::size_t blocks = (container.size() - body) / 8;
    struct Change {
      const char* where;
      std::size_t at;
    };
    // Offset 22 is the second of the four record bytes at 21-24, so damage to the record itself
    // must be reported just like damage to the data.
    for (const Change& c : {Change{"the first block", body + 3}, Change{"a middle block", body + 8 * (blocks / 2) + 5},
                            Change{"the last block", container.size() - 8}, Change{"the record", 22}}) {
      SCOPED_TRACE(c.where);
      // Each change starts again from the intact container, so one flipped bit is the only
      // difference in each run.
      Bytes damaged = container;
      damaged[c.at] ^= 0x10;
      writeFile(dir / "plain.QEB", damaged);
      const RunResult r = qebIn(dir, {"-d", "-m", "-s", "-k=" + kHex, "-oback.bin", "plain.QEB"});
      expectNotDone(r);
      EXPECT_TRUE(contains(r.err, kMismatch)) << r.err;
      EXPECT_FALSE(fileExists(dir / "back.bin"));
      // The container must stay exactly as it was given to qeb, which here means with the damage
      // still in it.
      EXPECT_EQ(readFile(dir / "plain.QEB"), damaged);
    }
  }
}

TEST(CheckRecord, OnAMismatchStandardOutputHasTheBytesAsDeciphered) {
  const Bytes plain = randomBytes(70000, 81);
  TempDir dir;
  Bytes container = encrypt(dir, plain, {"-a1"});
  const std::size_t body = 26 + container[25];
  container[body + 8 * 100] ^= 1;  // block 100 deciphers to noise, the rest as it was
  writeFile(dir / "plain.QEB", container);
  // -s asks for the source to go, yet after a mismatch it has to stay even though the data went
  // out.
  const RunResult r = qebIn(dir, {"-d", "-m", "-s", "-k=" + kHex, "-o-", "plain.QEB"});
  expectNotDone(r);
  EXPECT_TRUE(contains(r.err, kMismatch + ": the key is wrong after its 8th character, or the container is damaged"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "went out as they were deciphered")) << r.err;
  // This has to stop the test on a wrong size, because the comparison below reads 800 bytes of the
  // output and substr throws if it starts past the end.
  ASSERT_EQ(r.out.size(), plain.size());
  // Blocks 0 to 99 are bytes 0-799 and must match. Block 100 is bytes 800-807 and must differ, and
  // from byte 808 on everything must match again.
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 800, r.out.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  EXPECT_NE(r.out.substr(800, 8), std::string(plain.begin() + 800, plain.begin() + 808));
  EXPECT_EQ(r.out.substr(808), std::string(plain.begin() + 808, plain.end()));
  EXPECT_EQ(readFile(dir / "plain.QEB"), container);
}

// ---------------------------------------------------------------------------
// Containers without a record, and which sources may go

Bytes withoutRecord(Bytes container) {
  // Four zero bytes at offsets 21-24 mean that there is no record; the end position 25 is not
  // included. The container is taken by value, so the caller's bytes keep their record.
  std::fill(container.begin() + 21, container.begin() + 25, 0);
  return container;
}

TEST(CheckRecord, AContainerWithoutARecordDecryptsAndListsAsBefore) {
  const Bytes plain = randomBytes(30000, 82);
  TempDir dir;
  const Bytes container = encrypt(dir, plain, {"-a4", "-c2"});
  // Listed while the record is still in place, to compare with the listing of the same container
  // after its record is zeroed.
  const RunResult listedWith = qebIn(dir, {"plain.QEB"});
  const Bytes old = withoutRecord(container);
  writeFile(dir / "plain.QEB", old);
  EXPECT_EQ(qebIn(dir, {"plain.QEB"}).out, listedWith.out) << "the listing shows no record";
  RunResult r = qebIn(dir, {"-d", "-m", "-k=" + kHex, "-oback.bin", "plain.QEB"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(dir / "back.bin") == plain);
  // The near key passes the key check, as it always did, and nothing can
  // tell its noise.
  r = qebIn(dir, {"-d", "-m", "-k=" + kNearHex, "-onear.bin", "plain.QEB"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir / "near.bin").size(), plain.size());
  EXPECT_FALSE(readFile(dir / "near.bin") == plain);
}

TEST(CheckRecord, SourcesGoOnlyWhereSomethingVouchedForTheWholeKey) {
  struct Case {
    const char* name;
    std::vector<std::string> words;  // of the encryption, and -n- again to decrypt
    bool record;                     // kept, or zeroed as in a container made before it
    bool removed;
    std::string notice;  // a part of standard error; empty: none
  };
  // Without IDEA only key bytes 0-7 matter, and the key check covers those, so the source may go
  // even with no record. Mask 5 includes IDEA, so bytes 8-15 stay unproven and the source is kept.
  // A headerless file has neither check.
  const Case cases[] = {
      {"a record that matched", {"-a7", "-c2"}, true, true, ""},
      {"no record, no IDEA", {"-a3"}, false, true, ""},
      {"no record, IDEA", {"-a5"}, false, false, "plain.QEB: is kept: it has no check record"},
      {"headerless", {"-n-", "-a1"}, false, false, "plain.QEB: is kept: a file without a header"},
  };
  const Bytes plain = randomBytes(5000, 83);
  for (const Case& c : cases)
    for (const char* disposal : {"-s", "-s1"}) {
      SCOPED_TRACE(std::string(c.name) + " " + disposal);
      TempDir dir;
      const Bytes container = encrypt(dir, plain, c.words);
      // A headerless file has no record field, so zeroing offsets 21-24 would destroy enciphered
      // data there. It is used as it was written.
      const Bytes source = c.record || c.words[0] == "-n-" ? container : withoutRecord(container);
      writeFile(dir / "plain.QEB", source);
      std::vector<std::string> args{"-d", "-m", disposal, "-k=" + kHex, "-oback.bin"};
      // With no header to read them from, decryption has to be told -n- and the cipher again.
      if (c.words[0] == "-n-") args.insert(args.end(), c.words.begin(), c.words.end());
      args.push_back("plain.QEB");
      const RunResult r = qebIn(dir, args);
      // Keeping a source that was to go counts as exit code 1, although the decrypted file is
      // complete.
      EXPECT_EQ(r.exitCode, c.removed ? 0 : 1) << r.err;
      EXPECT_TRUE(readFile(dir / "back.bin") == plain) << "the file is decrypted in any case";
      EXPECT_EQ(fileExists(dir / "plain.QEB"), !c.removed);
      if (!c.removed) {
        EXPECT_EQ(readFile(dir / "plain.QEB"), source);
      }
      // An empty notice needs its own check, since searching for an empty text would succeed on
      // any output. Here standard error must be empty.
      if (c.notice.empty()) {
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_TRUE(contains(r.err, c.notice)) << r.err;
      }
    }
}

}  // namespace
}  // namespace qeb::test
