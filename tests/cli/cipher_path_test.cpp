// Whole files through the built qeb on every cipher path the processor
// has, forced by the hidden switch: the containers are identical byte for
// byte, and each decrypts on every path to the original file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cipher/cipher_path.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

const std::string kKey = "-k=00112233445566778899AABBCCDDEEFF";

std::vector<CipherPath> availablePaths() {
  std::vector<CipherPath> paths;
  for (CipherPath path : kCipherPaths)
    if (cipherPathAvailable(path)) paths.push_back(path);
  return paths;
}

RunResult runOnPath(const TempDir& dir, CipherPath path, std::vector<std::string> args) {
  RunSpec request;
  request.args = std::move(args);
  request.directory = dir.path().string();
  request.environment = {{"QEB_CIPHER_PATH", cipherPathName(path)}};
  return runQeb(request);
}

struct PathCase {
  int mask;
  int chain;
  int rounds;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << "-a" << c.mask << " -c" << c.chain << " -r=" << c.rounds; }

class EveryPathGivesTheSameFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(EveryPathGivesTheSameFile, EncryptsAlikeAndDecryptsEverywhere) {
  const PathCase& c = GetParam();
  const std::vector<CipherPath> paths = availablePaths();
  if (paths.size() < 2) GTEST_SKIP() << "this processor has only the portable path";
  TempDir dir;
  // Three chunks and a short one, a whole number of blocks: no pad bytes,
  // so the containers of the paths can be compared byte for byte.
  const Bytes plain = randomBytes(3 * 20480 + 8 * 77, static_cast<std::uint64_t>(100 * c.mask + c.chain));
  writeFile(dir / "plain", plain);
  const std::vector<std::string> cipher = {kKey, "-m", "-a" + std::to_string(c.mask), "-c" + std::to_string(c.chain),
                                           "-r=" + std::to_string(c.rounds)};

  Bytes first;
  for (CipherPath path : paths) {
    SCOPED_TRACE(cipherPathName(path));
    const std::string out = std::string("enc_").append(cipherPathName(path));
    std::vector<std::string> args = {"-e", "-o" + out};
    args.insert(args.end(), cipher.begin(), cipher.end());
    args.push_back("plain");
    const RunResult enc = runOnPath(dir, path, args);
    ASSERT_EQ(enc.exitCode, 0) << enc.err;
    const Bytes container = readFile(dir / (out + ".QEB"));
    if (first.empty()) first = container;
    EXPECT_EQ(toHex(container), toHex(first));
  }
  for (CipherPath path : paths) {
    SCOPED_TRACE(cipherPathName(path));
    const std::string out = std::string("dec_").append(cipherPathName(path));
    std::vector<std::string> args = {"-d", "-o" + out};
    args.insert(args.end(), cipher.begin(), cipher.end());
    args.push_back(std::string("enc_").append(cipherPathName(paths.front())).append(".QEB"));
    const RunResult dec = runOnPath(dir, path, args);
    ASSERT_EQ(dec.exitCode, 0) << dec.err;
    EXPECT_EQ(readFile(dir / out), plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Cascades, EveryPathGivesTheSameFile,
                         ::testing::Values(PathCase{1, 1, 8}, PathCase{1, 2, 8}, PathCase{1, 1, 64}, PathCase{4, 1, 8},
                                           PathCase{4, 2, 8}, PathCase{2, 2, 8}, PathCase{7, 1, 32}, PathCase{7, 2, 8},
                                           PathCase{5, 2, 2}, PathCase{3, 1, 64}));

}  // namespace
}  // namespace qeb::test
