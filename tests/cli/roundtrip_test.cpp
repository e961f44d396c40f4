// Whole files through the built qeb: every cascade, chaining and round
// count, with and without header, and the body sizes each gives.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

// The sizes sit on and beside the edges of the 8-byte block and the 20480-byte chunk, where
// padding and the last read change: 7, 8, 9 for the block, 20479 to 20481 for one chunk, 81919 to
// 81921 for four.
const std::vector<std::size_t> kSizes = {
    0, 1, 7, 8, 9, 20479, 20480, 20481, 3 * 20480 + 5, 4 * 20480 - 1, 4 * 20480, 4 * 20480 + 1, 8 * 20480 + 5};
const std::string kKey = "-k=00112233445566778899AABBCCDDEEFF";

// One combination of options. The mask has a bit for each cipher, with FEAL-N as bit 1; header
// false becomes -n-, hidden true becomes -f.
struct Config {
  int mask;
  int chain;
  int rounds;
  bool header;
  bool hidden;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Config.
// A failing case is then shown as its options.
void PrintTo(const Config& c, std::ostream* os) {
  *os << "-a" << c.mask << " -c" << c.chain << " -r=" << c.rounds << (c.header ? "" : " -n-")
      << (c.hidden ? " -f" : "");
}

// The round count is varied only where the mask includes FEAL-N, as it plays no part otherwise.
// Forms 0, 1 and 2 are header, header with -f, and no header, so -f never meets -n-. That makes 4
// odd masks * 2 * 3 * 3 = 72 and 3 even masks * 2 * 1 * 3 = 18, 90 cases in all.
std::vector<Config> allConfigs() {
  std::vector<Config> configs;
  for (int mask = 1; mask <= 7; ++mask)
    for (int chain = 1; chain <= 2; ++chain)
      for (int rounds : (mask & 1) ? std::vector<int>{2, 8, 64} : std::vector<int>{8})
        for (int form = 0; form < 3; ++form) configs.push_back({mask, chain, rounds, form != 2, form == 1});
  return configs;
}

// Encryption and decryption get the same words. Without a header the container is nothing but its
// body, so decryption learns the ciphers, chaining and rounds from here alone.
std::vector<std::string> cipherWords(const Config& c) {
  std::vector<std::string> words{kKey, "-m", "-a" + std::to_string(c.mask), "-c" + std::to_string(c.chain),
                                 "-r=" + std::to_string(c.rounds)};
  if (!c.header) words.push_back("-n-");
  if (c.hidden) words.push_back("-f");
  return words;
}

class RoundTrip : public ::testing::TestWithParam<Config> {};

TEST_P(RoundTrip, GivesBackEveryFileWithTheBodySizeOfItsForm) {
  const Config& c = GetParam();
  TempDir dir;
  fs::create_directory(dir.path() / "plain");
  fs::create_directory(dir.path() / "enc");
  fs::create_directory(dir.path() / "dec");

  std::vector<std::string> encrypt = cipherWords(c);
  encrypt.insert(encrypt.begin(), "-e");
  encrypt.push_back("-oenc/");
  for (std::size_t size : kSizes) {
    // The seed follows from the size, so the expected bytes can be made again after decryption
    // instead of being kept.
    writeFile(dir.path() / "plain" / (std::string("s").append(std::to_string(size))), randomBytes(size, size + 1));
    encrypt.push_back(std::string("plain/s").append(std::to_string(size)));
  }
  RunResult enc = runQeb(dir.path().string(), encrypt);
  ASSERT_EQ(enc.exitCode, 0) << enc.err;

  std::vector<std::string> decrypt = cipherWords(c);
  decrypt.insert(decrypt.begin(), "-d");
  decrypt.push_back("-odec/");
  for (std::size_t size : kSizes) {
    const std::string name = std::string("s").append(std::to_string(size));
    const fs::path container = dir.path() / "enc" / (name + ".QEB");
    ASSERT_TRUE(fileExists(container)) << name;
    // With a header the body is rounded up to whole blocks: 0 gives 0, 8 gives 8, 9 gives 16.
    // Without one there is always a further block or part of one to carry the count: 0 gives 8, 8
    // gives 16, 9 gives 16.
    const std::size_t body = c.header ? (size + 7) / 8 * 8 : (size / 8 + 1) * 8;
    // The header grows with the stored name: s20480 has 6 characters, so its header takes 32
    // bytes.
    const std::size_t head = c.header ? 26 + name.size() : 0;
    EXPECT_EQ(fs::file_size(container), head + body) << name;
    decrypt.push_back("enc/" + name + ".QEB");
  }
  RunResult dec = runQeb(dir.path().string(), decrypt);
  ASSERT_EQ(dec.exitCode, 0) << dec.err;

  for (std::size_t size : kSizes) {
    std::string name = std::string("s").append(std::to_string(size));
    // With a header the container's name gives the plain name back; without
    // one the output is the input's name with .OUT.
    fs::path restored = dir.path() / "dec" / (c.header ? name : name + ".OUT");
    ASSERT_TRUE(fileExists(restored)) << restored;
    EXPECT_EQ(readFile(restored), randomBytes(size, size + 1)) << restored;
  }
}

INSTANTIATE_TEST_SUITE_P(Cascades, RoundTrip, ::testing::ValuesIn(allConfigs()));

std::size_t marks(const std::string& progress) {
  return static_cast<std::size_t>(std::count(progress.begin(), progress.end(), '*'));
}

TEST(Progress, ShowsOneMarkPerChunkWritten) {
  TempDir dir;
  writeFile(dir / "full", randomBytes(20480, 5));
  RunResult enc = runQeb(dir.path().string(), {"-e", kKey, "full"});
  ASSERT_EQ(enc.exitCode, 0);
  EXPECT_NE(enc.err.find(" encrypting -->  *\n encryption ok !!!\n"), std::string::npos) << enc.err;

  // The input fills its chunk exactly, so the count block has no room left in it and follows
  // alone: 20480 + 8 = 20488 bytes.
  RunResult raw = runQeb(dir.path().string(), {"-e", "-n-", kKey, "-oraw", "full"});
  ASSERT_EQ(raw.exitCode, 0);
  EXPECT_EQ(marks(raw.err), 2u) << "the count block makes a chunk of its own";
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "raw.QEB"), 20488u);
  RunResult back = runQeb(dir.path().string(), {"-d", "-n-", kKey, "raw.QEB"});
  ASSERT_EQ(back.exitCode, 0);
  EXPECT_EQ(marks(back.err), 1u) << "the final chunk adds no bytes";
  EXPECT_EQ(back.out.find("final_block ok"), std::string::npos);
  EXPECT_EQ(readFile(dir / "raw.OUT"), randomBytes(20480, 5));
}

TEST(Progress, BreaksTheLineAfterFiftyOneMarks) {
  TempDir dir;
  writeFile(dir / "big", Bytes(51 * 20480, 0x5A));
  RunResult enc = runQeb(dir.path().string(), {"-e", kKey, "big"});
  ASSERT_EQ(enc.exitCode, 0);
  // The break comes as soon as the 51st mark is written, even though no chunk follows. The next
  // line is indented by 17 blanks, the width of " encrypting -->  ", so that further marks would
  // line up.
  const std::string expected = " encrypting -->  " + std::string(51, '*') + "\n" + std::string(17, ' ') +
                               "\n encryption ok !!!\n";
  EXPECT_NE(enc.err.find(expected), std::string::npos) << enc.err;
}

TEST(Progress, EmptyFileShowsNoMark) {
  TempDir dir;
  writeFile(dir / "empty", {});
  RunResult enc = runQeb(dir.path().string(), {"-e", kKey, "empty"});
  ASSERT_EQ(enc.exitCode, 0);
  EXPECT_NE(enc.err.find(" encrypting -->  \n encryption ok !!!\n"), std::string::npos) << enc.err;
  // Only the header is left: 26 bytes and the 5 of the name, with no body.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "empty.QEB"), 26u + 5u);
}

TEST(Headerless, FinalBlockLineOnlyWhenTheLastBlockHoldsData) {
  TempDir dir;
  writeFile(dir / "five", Bytes{1, 2, 3, 4, 5});
  writeFile(dir / "none", {});
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-n-", "-m", kKey, "five", "none"}).exitCode, 0);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "none.QEB"), 8u);
  RunResult dec = runQeb(dir.path().string(), {"-d", "-n-", "-m", kKey, "five.QEB", "none.QEB"});
  ASSERT_EQ(dec.exitCode, 0);
  // Both containers are a single block of 8 bytes, yet the line appears once for the two files:
  // five has data in that block, none has only the count. Comparing the whole output catches a
  // second line.
  EXPECT_EQ(dec.out, "final_block ok \n");
  EXPECT_EQ(readFile(dir / "five.OUT"), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(readFile(dir / "none.OUT"), Bytes{});
}

}  // namespace
}  // namespace qeb::test
