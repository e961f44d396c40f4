// Containers as bytes: what qeb writes is checked field by field and block
// by block against the ciphers themselves, and several containers in one
// run meet the outcomes their headers call for.
#include <gtest/gtest.h>

#include <filesystem>

#include "cipher/bytes.hpp"
#include "cipher/cascade.hpp"
#include "container/key.hpp"
#include "container/keycheck.hpp"
#include "platform/file.hpp"
#include "support/check_record.hpp"
#include "support/decipher.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

// The 32 hex digits are used twice, after -k= on the command line and after "=" in keyOf, so qeb
// and the direct decipherment start from the same key text.
const std::string kKeyHex = "0123456789ABCDEFFEDCBA9876543210";

// EXPECT rather than ASSERT, because a fatal assertion cannot sit in a function that returns a
// value. A failed derivation is therefore recorded and the caller goes on with whatever key holds.
Key keyOf(const std::string& text) {
  Key key{};
  EXPECT_EQ(deriveKey(text, key), KeyResult::ok);
  return key;
}

// The body of a container deciphered directly with the cascade.
Bytes decipherBody(const Bytes& body, const Key& key, unsigned mask, int chain, int rounds) {
  // decipherInPlace overwrites its argument, so it works on a copy and the caller's body stays as
  // read.
  Bytes plain = body;
  decipherInPlace(key, mask, chain, rounds, plain);
  return plain;
}

// One command line and the header values it must lead to. Mask, chain and rounds also drive the
// direct decipherment, so a wrong value here fails the body check as well as the header check.
struct FormatCase {
  std::vector<std::string> options;
  unsigned mask;
  int chain;
  // The count in effect. The header holds 0 instead when bit 0 of the mask is clear, so this
  // cannot be compared with byte 6 directly.
  int rounds;
  int flags;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. The case without options prints as nothing.
void PrintTo(const FormatCase& c, std::ostream* os) {
  for (auto& o : c.options) *os << o << ' ';
}

class ContainerFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ContainerFormat, HoldsHeaderNameAndTheCascadeOfThePlainText) {
  const FormatCase& c = GetParam();
  TempDir dir;
  // 20501 bytes is 2562 whole blocks and 5 bytes over, so the last block needs 3 pad bytes and the
  // body comes to 20504.
  const Bytes plain = randomBytes(20480 + 21, 99);
  writeFile(dir / "Report.txt", plain);
  // Must come after the write, which would set a new time, and before the run, which stores the
  // time at bytes 17 to 20.
  ASSERT_TRUE(File(dir / "Report.txt", OpenMode::update).setModificationTime(1700000000));
  std::vector<std::string> args{"-e", "-m", "-k=" + kKeyHex};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back("Report.txt");
  ASSERT_EQ(runQeb(dir.path().string(), args).exitCode, 0);

  const Key key = keyOf("=" + kKeyHex);
  std::array<std::uint8_t, 2> check{};
  makeKeyCheck(key, check);
  const Bytes file = readFile(dir / "Report.QEB");
  // Fatal, since the indexing below would run past the end of a shorter file: 26 bytes up to the
  // name, then the 10 of REPORT.TXT.
  ASSERT_GE(file.size(), 26u + 10u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "QEB01");
  EXPECT_EQ(file[5], c.flags);
  EXPECT_EQ(file[6], (c.mask & 1) ? c.rounds : 0);
  EXPECT_EQ(file[7], c.chain);
  EXPECT_EQ(file[8], c.mask);
  EXPECT_EQ(file[9], check[0]);
  EXPECT_EQ(file[10], check[1]);
  EXPECT_EQ(file[11], 1);
  EXPECT_EQ(file[12], 1);
  // The size before padding, low byte first: 20501 is 0x5015, stored as 15 50 00 00. It is what
  // tells pad from data after deciphering.
  EXPECT_EQ(load32_le(&file[13]), plain.size());
  EXPECT_EQ(load32_le(&file[17]), 1700000000u);
  EXPECT_EQ(recordOf(file), expectedCheckRecord(key, static_cast<unsigned>(c.mask), c.rounds, plain));
  EXPECT_EQ(file[25], 10);
  const std::string name(file.begin() + 26, file.begin() + 36);
  // The name is stored in upper case. With flag 8 set it is stored enciphered, and cryptName has
  // to turn it back.
  EXPECT_EQ((c.flags & 8) ? cryptName(key, name) : name, "REPORT.TXT");

  const Bytes body(file.begin() + 36, file.end());
  ASSERT_EQ(body.size(), (plain.size() + 7) / 8 * 8);
  Bytes deciphered = decipherBody(body, key, c.mask, c.chain, c.rounds);
  deciphered.resize(plain.size());  // the rest is pad
  EXPECT_EQ(deciphered, plain);
}

// The options trace to the numbers: -r6 gives 2 to the 6th, 64 rounds, while -r=2 gives 2 as
// written. From the default flags 7, -t takes away 2 and -f adds 8, so both together give 13. The
// prefix registers these as Options/ContainerFormat, apart from the plain TEST below.
INSTANTIATE_TEST_SUITE_P(Options, ContainerFormat,
                         ::testing::Values(FormatCase{{}, 1, 1, 8, 7}, FormatCase{{"-a7", "-c2"}, 7, 2, 8, 7},
                                           FormatCase{{"-a2", "-t"}, 2, 1, 8, 5},
                                           FormatCase{{"-a4", "-c2", "-f"}, 4, 2, 8, 15},
                                           FormatCase{{"-a5", "-r6", "-f", "-t"}, 5, 1, 64, 13},
                                           FormatCase{{"-a3", "-r=2", "-c2"}, 3, 2, 2, 7}));

TEST(ContainerFormat, HeaderlessLastBlockEndsWithTheCountByte) {
  TempDir dir;
  const Bytes plain = randomBytes(16, 4);
  writeFile(dir / "sixteen", plain);
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-n-", "-m", "-a6", "-c2", "-k=" + kKeyHex, "sixteen"}).exitCode, 0);
  const Bytes file = readFile(dir / "sixteen.QEB");
  // With no header there is no stored size, so the last byte must say how many bytes of the last
  // block are data. Sixteen bytes fill two blocks and leave no room for it, hence a third.
  ASSERT_EQ(file.size(), 24u);
  const Bytes deciphered = decipherBody(file, keyOf("=" + kKeyHex), 6, 2, 8);
  EXPECT_EQ(Bytes(deciphered.begin(), deciphered.begin() + 16), plain);
  EXPECT_EQ(deciphered[23], 0) << "a block of its own: seven pad bytes and a count of 0";

  writeFile(dir / "five", Bytes{9, 8, 7, 6, 5});
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-n-", "-m", "-k=" + kKeyHex, "five"}).exitCode, 0);
  // Five data bytes, two of pad and the count 5 share one block. Mask 1, chain 1 and 8 rounds are
  // the defaults, as no options were given.
  const Bytes small = decipherBody(readFile(dir / "five.QEB"), keyOf("=" + kKeyHex), 1, 1, 8);
  ASSERT_EQ(small.size(), 8u);
  EXPECT_EQ(Bytes(small.begin(), small.begin() + 5), (Bytes{9, 8, 7, 6, 5}));
  EXPECT_EQ(small[7], 5);
}

// Three containers in one run.
class SeveralContainers : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The plain files are removed so that a
  // later "one", "two" or "three" can only come from decryption.
  void SetUp() override {
    for (const char* name : {"one", "two", "three"}) {
      writeText(dir_ / name, std::string("content of ") + name);
      ASSERT_EQ(runQeb(dir_.path().string(), {"-e", "-m", "-kright", name}).exitCode, 0);
      fs::remove(dir_.path() / name);
    }
  }
  TempDir dir_;
};

TEST_F(SeveralContainers, OneThatIsNoContainerIsPassedOver) {
  // The bad file stands between two good ones, so restoring three proves that the run went on past
  // it.
  writeText(dir_ / "two.QEB", "QEB02 is not the magic");
  RunResult r = runQeb(dir_.path().string(), {"-d", "-m", "-kright", "one.QEB", "two.QEB", "three.QEB"});
  EXPECT_EQ(r.exitCode, 1) << "the others are treated, and the exit code tells of the one passed over";
  EXPECT_NE(r.err.find("two.QEB: is not a container"), std::string::npos) << r.err;
  EXPECT_EQ(readText(dir_ / "one"), "content of one");
  EXPECT_EQ(readText(dir_ / "three"), "content of three");
  EXPECT_FALSE(fileExists(dir_ / "two"));
}

TEST_F(SeveralContainers, OneUnderAnotherKeyEndsTheRunBeforeAnythingIsWritten) {
  writeText(dir_ / "two", "content of two");
  ASSERT_EQ(runQeb(dir_.path().string(), {"-e", "-m", "-kother", "two"}).exitCode, 0);
  // Removing a path that is not there is no error, so this holds whether or not the second
  // encryption left a two.OLD.
  fs::remove(dir_.path() / "two.OLD");
  fs::remove(dir_.path() / "two");
  RunResult r = runQeb(dir_.path().string(), {"-d", "-m", "-kright", "one.QEB", "two.QEB", "three.QEB"});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_NE(r.err.find("the key does not match"), std::string::npos) << r.err;
  // Containers are handled in order: one is restored before the key check of two fails, and its
  // output stays. Nothing is written for two or for those after it.
  EXPECT_EQ(readText(dir_ / "one"), "content of one");
  EXPECT_FALSE(fileExists(dir_ / "two"));
  EXPECT_FALSE(fileExists(dir_ / "three"));
}

TEST_F(SeveralContainers, EachIsDecryptedWithItsOwnHeader) {
  writeText(dir_ / "two", "content of two");
  ASSERT_EQ(runQeb(dir_.path().string(), {"-e", "-m", "-kright", "-a7", "-c2", "-r=2", "two"}).exitCode, 0);
  fs::remove(dir_.path() / "two");
  // The -a2 fits neither one (mask 1) nor two (mask 7), so both come back only if the header wins
  // over the option.
  RunResult r = runQeb(dir_.path().string(), {"-d", "-m", "-kright", "-a2", "one.QEB", "two.QEB", "three"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir_ / "one"), "content of one");
  EXPECT_EQ(readText(dir_ / "two"), "content of two");
  EXPECT_EQ(readText(dir_ / "three"), "content of three") << "found by the .QEB retry";
}

// Unknown header flags need a person's yes, asked at the terminal and
// naming the file: no ends the run at once, y decrypts.
TEST_F(SeveralContainers, UnknownFlagsAreAskedAboutAtTheTerminal) {
  Bytes file = readFile(dir_ / "two.QEB");
  // 0x15 is the unknown bit 0x10 plus the known bits 5. Bit 8 stays clear, so the name is still
  // read as plain.
  file[5] = 0x15;
  writeFile(dir_ / "two.QEB", file);
  RunSpec spec;
  spec.directory = dir_.path().string();
  spec.args = {"-d", "-m", "-kright", "two.QEB", "three.QEB"};
  // The order matters: "n" must leave no output, which could not be checked once "Y" had written
  // two.
  for (const char* answer : {"n", "Y"}) {
    SCOPED_TRACE(answer);
    PtySession session(spec);
    ASSERT_TRUE(session.waitFor("two.QEB: carries header flags that qeb does not know")) << session.transcript();
    ASSERT_TRUE(session.waitFor("(y/n)")) << session.transcript();
    session.send(answer);
    RunResult r = session.finish();
    if (answer[0] == 'n') {
      EXPECT_EQ(r.exitCode, 1) << r.out;
      EXPECT_FALSE(fileExists(dir_ / "two"));
      EXPECT_FALSE(fileExists(dir_ / "three")) << "the run ends at once";
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_EQ(readText(dir_ / "two"), "content of two");
    }
  }
}

// Without a terminal no one can answer: the file is passed over with a
// notice, the run goes on, and standard input is never read for an answer,
// not even when it is the container itself.
TEST_F(SeveralContainers, UnknownFlagsWithoutATerminalPassTheFileOver) {
  Bytes file = readFile(dir_ / "two.QEB");
  file[5] = 0x15;
  writeFile(dir_ / "two.QEB", file);
  // The final "Y" goes to standard input, where it must not count as an answer.
  RunResult r = runQeb(dir_.path().string(), {"-d", "-m", "-kright", "two.QEB", "three.QEB"}, "Y");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("two.QEB: carries header flags that qeb does not know, and there is no terminal"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("(y/n)"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir_ / "two"));
  EXPECT_EQ(readText(dir_ / "three"), "content of three");

  // Built from the range, so zero bytes in the container are kept.
  const std::string piped(file.begin(), file.end());
  r = runQeb(dir_.path().string(), {"-d", "-m", "-kright", "-oout.txt", "/dev/stdin"}, piped);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("/dev/stdin: carries header flags"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir_ / "out.txt"));
}

// No -k is given. The names can be shown because these containers were made without -f and store
// them plain.
TEST_F(SeveralContainers, ListingNeedsNoKeyAndShowsEachTable) {
  RunResult r = runQeb(dir_.path().string(), {"one.QEB", "-f", "two.QEB", "missing.QEB"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(" ONE  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" TWO  "), std::string::npos);
  EXPECT_NE(r.err.find("missing.QEB: cannot be read"), std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 * 5) << "heading, line, separator, blank";
}

}  // namespace
}  // namespace qeb::test
