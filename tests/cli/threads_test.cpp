// Whole runs through the built qeb with the pass's threads fixed by the
// hidden switch: every thread count gives the one-thread pass's bytes (all
// but the pad bytes, which come from the clock), its progress marks, lines
// and messages, and its exit code, for sizes on both sides of the chunk and
// transfer boundaries, with and without a header, in both directions, on
// every cipher path; a body longer or shorter than its header records ends
// where it does with one thread. A pass whose threads the system will not
// start runs all the same, with the one-thread pass's bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cipher/cipher_path.hpp"
#include "support/decipher.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/sanitizer.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kHexKey = "00112233445566778899AABBCCDDEEFF";
constexpr std::size_t kChunk = 20480;
constexpr std::size_t kPiece = 4 * kChunk;      // what a cipher thread takes at a time
constexpr std::size_t kTransfer = 52 * kChunk;  // what is read and written at a time
constexpr const char* kThreadCounts[] = {"2", "3", "8"};

// Across the chunk, piece and transfer boundaries, and more transfers than
// the ring holds, with a tail.
const std::vector<std::size_t> kSizes = {0,
                                         1,
                                         7,
                                         8,
                                         kChunk - 1,
                                         kChunk,
                                         kChunk + 1,
                                         kPiece - 1,
                                         kPiece,
                                         kPiece + 1,
                                         kTransfer - 1,
                                         kTransfer,
                                         kTransfer + 1,
                                         4 * kTransfer + kChunk + 5};

std::string nameOf(std::size_t size) { return "p" + std::to_string(size); }

struct ThreadCase {
  int mask;
  int chain;
  CipherPath path;
};

void PrintTo(const ThreadCase& c, std::ostream* os) {
  *os << "-a" << c.mask << " -c" << c.chain << " " << cipherPathName(c.path);
}

struct Outcome {
  int exitCode = 0;
  std::string out, err;
};

class ThreadsGiveTheOneThreadPass : public ::testing::TestWithParam<ThreadCase> {
 protected:
  // qeb with the words in `dir`, the pass's threads fixed.
  Outcome run(const fs::path& dir, const char* threads, std::vector<std::string> args) {
    RunSpec spec;
    spec.directory = dir.string();
    spec.args = std::move(args);
    spec.environment = {{"QEB_THREADS", threads}, {"QEB_CIPHER_PATH", cipherPathName(GetParam().path)}};
    spec.timeoutMs = 120000;
    const RunResult r = runQeb(spec);
    return {r.exitCode, r.out, r.err};
  }

  std::vector<std::string> cipherWords() const {
    const ThreadCase& c = GetParam();
    return {"-k=" + kHexKey, "-a" + std::to_string(c.mask), "-c" + std::to_string(c.chain)};
  }

  // The body's last block deciphered: the bytes before it are compared as
  // they are, this one apart from its pad bytes.
  Bytes lastBlockDeciphered(const Bytes& body) const {
    const ThreadCase& c = GetParam();
    const std::size_t take = std::min<std::size_t>(body.size(), c.chain == 2 ? 16 : 8);
    Bytes tail(body.end() - static_cast<std::ptrdiff_t>(take), body.end());
    const Bytes hex = fromHex(kHexKey);
    Key key{};
    std::copy(hex.begin(), hex.end(), key.begin());
    decipherInPlace(key, static_cast<unsigned>(c.mask), c.chain, 8, tail);
    return Bytes(tail.end() - 8, tail.end());
  }

  // Two encryptions of a file of `size` bytes agree but for pad bytes.
  void expectSameCiphertext(const Bytes& one, const Bytes& other, std::size_t size, bool container) {
    ASSERT_EQ(one.size(), other.size());
    const std::size_t body = container ? 26 + static_cast<std::size_t>(one.at(25)) : 0;
    if (one.size() == body) return;  // an empty body
    const std::size_t last = one.size() - 8;
    EXPECT_TRUE(std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(last), other.begin()))
        << "the bytes before the final block differ";
    const Bytes a = lastBlockDeciphered(Bytes(one.begin() + static_cast<std::ptrdiff_t>(body), one.end()));
    const Bytes b = lastBlockDeciphered(Bytes(other.begin() + static_cast<std::ptrdiff_t>(body), other.end()));
    const std::size_t data = container && size % 8 == 0 ? 8 : size % 8;
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(data), b.begin()))
        << "the final block's data differ";
    if (!container) {
      EXPECT_EQ(a[7], b[7]) << "the count byte differs";
    }
  }
};

TEST_P(ThreadsGiveTheOneThreadPass, InBothDirectionsWithAndWithoutHeader) {
  if (!cipherPathAvailable(GetParam().path)) GTEST_SKIP() << "the processor lacks this path";
  TempDir dir;
  std::vector<Bytes> plains;
  for (std::size_t size : kSizes) plains.push_back(randomBytes(size, size + 7));

  for (bool container : {true, false}) {
    SCOPED_TRACE(container ? "with header" : "headerless");
    const std::vector<std::string> form = container ? std::vector<std::string>{} : std::vector<std::string>{"-n-"};
    // The same inputs, one directory per thread count, the listing's time alike.
    const auto fixedTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto prepare = [&](const std::string& name) {
      const fs::path d = dir.path() / name;
      fs::remove_all(d);
      fs::create_directories(d / "enc");
      fs::create_directories(d / "dec");
      for (std::size_t i = 0; i < kSizes.size(); ++i) {
        writeFile(d / nameOf(kSizes[i]), plains[i]);
        fs::last_write_time(d / nameOf(kSizes[i]), fixedTime);
      }
      return d;
    };
    auto encrypt = [&](const fs::path& d, const char* threads) {
      std::vector<std::string> args = {"-e", "-oenc/"};
      const std::vector<std::string> words = cipherWords();
      args.insert(args.end(), words.begin(), words.end());
      args.insert(args.end(), form.begin(), form.end());
      for (std::size_t size : kSizes) args.push_back(nameOf(size));
      return run(d, threads, args);
    };
    // Decrypts the containers in `from`; then, with a header, two made from
    // the largest, each in a run of its own (they restore the same name):
    // one with bytes after its body, one cut in the middle of a transfer.
    auto decrypt = [&](const fs::path& d, const fs::path& from, const char* threads) {
      std::vector<std::string> args = {"-d", "-odec/"};
      const std::vector<std::string> words = cipherWords();
      args.insert(args.end(), words.begin(), words.end());
      args.insert(args.end(), form.begin(), form.end());
      for (std::size_t size : kSizes) {
        fs::copy_file(from / (nameOf(size) + ".QEB"), d / ("c" + nameOf(size)), fs::copy_options::overwrite_existing);
        args.push_back("c" + nameOf(size));
      }
      std::vector<Outcome> outcomes = {run(d, threads, args)};
      if (container) {
        Bytes longer = readFile(from / (nameOf(kSizes.back()) + ".QEB"));
        const Bytes extra = randomBytes(kTransfer + kPiece + 5, 99);
        Bytes cut(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(longer.size() / 2 + 3));
        longer.insert(longer.end(), extra.begin(), extra.end());
        writeFile(d / "longer", longer);
        writeFile(d / "cut", cut);
        for (const char* name : {"longer", "cut"}) {
          std::vector<std::string> one = {"-d", std::string("-odec/") + name + ".out", name};
          one.insert(one.end(), words.begin(), words.end());
          outcomes.push_back(run(d, threads, one));
        }
      }
      return outcomes;
    };

    const fs::path one = prepare("t1");
    const Outcome encOne = encrypt(one, "1");
    ASSERT_EQ(encOne.exitCode, 0) << encOne.err;
    const std::vector<Outcome> decOne = decrypt(one, one / "enc", "1");
    ASSERT_EQ(decOne[0].exitCode, 0) << decOne[0].err;
    if (container) {
      EXPECT_EQ(readFile(one / "dec" / "longer.out"), plains.back());
      EXPECT_EQ(decOne[2].exitCode, 1) << "a cut body is passed over";
    }
    for (std::size_t i = 0; i < kSizes.size(); ++i)
      ASSERT_EQ(
          readFile(one / "dec" / (container ? "P" + std::to_string(kSizes[i]) : "c" + nameOf(kSizes[i]) + ".OUT")),
          plains[i])
          << kSizes[i] << " bytes";

    for (const char* threads : kThreadCounts) {
      SCOPED_TRACE(std::string("QEB_THREADS=") + threads);
      const fs::path d = prepare(std::string("t") + threads);
      const Outcome enc = encrypt(d, threads);
      EXPECT_EQ(enc.exitCode, encOne.exitCode);
      EXPECT_EQ(enc.err, encOne.err);
      EXPECT_EQ(enc.out, encOne.out);
      for (std::size_t size : kSizes) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        expectSameCiphertext(readFile(one / "enc" / (nameOf(size) + ".QEB")),
                             readFile(d / "enc" / (nameOf(size) + ".QEB")), size, container);
      }
      // The one-thread containers, deciphered with more threads.
      const std::vector<Outcome> dec = decrypt(d, one / "enc", threads);
      for (std::size_t i = 0; i < dec.size(); ++i) {
        EXPECT_EQ(dec[i].exitCode, decOne[i].exitCode);
        EXPECT_EQ(dec[i].err, decOne[i].err);
        EXPECT_EQ(dec[i].out, decOne[i].out);
      }
      for (const auto& entry : fs::directory_iterator(one / "dec")) {
        const fs::path name = entry.path().filename();
        EXPECT_EQ(readFile(d / "dec" / name), readFile(entry.path())) << name;
      }
    }
  }
}

std::vector<ThreadCase> threadCases() {
  std::vector<ThreadCase> cases;
  for (int mask = 1; mask <= 7; ++mask)
    for (int chain : {1, 2}) cases.push_back({mask, chain, bestCipherPath()});
  for (CipherPath path : kCipherPaths) {
    if (path == bestCipherPath()) continue;
    for (ThreadCase c :
         {ThreadCase{7, 1, path}, ThreadCase{7, 2, path}, ThreadCase{2, 1, path}, ThreadCase{1, 2, path}})
      cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cascades, ThreadsGiveTheOneThreadPass, ::testing::ValuesIn(threadCases()));

// The system refuses some of the pass's threads: a limit on the user's
// processes lets only the first one or two start, a limit on the address
// space leaves no room for more stacks. The run must neither hang nor
// fail: it ends as the one-thread pass would.
struct RefusedThreads {
  const char* name;
  std::optional<rlim_t> processes;  // as another user: root's own threads are not counted against it
  std::optional<rlim_t> addressSpaceKiB;
};

void PrintTo(const RefusedThreads& c, std::ostream* os) { *os << c.name; }

class ThreadsRefused : public ::testing::TestWithParam<RefusedThreads> {};

TEST_P(ThreadsRefused, ThePassRunsOnAndGivesTheSameBytes) {
  const RefusedThreads& c = GetParam();
  constexpr uid_t kOtherUser = 65534;  // nobody
  if (c.processes && ::geteuid() != 0) GTEST_SKIP() << "a limit on processes needs another user: run as root";
#ifdef QEB_UNDER_ADDRESS_SANITIZER
  if (c.addressSpaceKiB) GTEST_SKIP() << "the sanitizer's own reservations need far more address space";
#endif
  TempDir dir;
  const Bytes plain = randomBytes(6 * 1024 * 1024 + 5, 41);
  writeFile(dir / "big", plain);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-e", "-m", "-k=" + kHexKey, "big"};
  // The leak check at the end needs a thread of its own, which the limit
  // may refuse.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  spec.environment = {{"QEB_THREADS", "8"},
                      {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0"}};
  spec.timeoutMs = 60000;
  if (c.processes) {
    // The other user runs a copy of the program from the test's own
    // directory, which the checkout's may not let it reach.
    fs::copy_file(QEB_BINARY, dir / "qeb");
    for (const char* name : {".", "big", "qeb"})
      ASSERT_EQ(::chown((dir / name).c_str(), kOtherUser, kOtherUser), 0) << name;
    spec.program = dir / "qeb";
    spec.user = kOtherUser;
    spec.processLimit = *c.processes;
  }
  if (c.addressSpaceKiB) spec.addressSpaceLimit = *c.addressSpaceKiB * 1024;
  const RunResult r = runQeb(spec);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fileExists(dir / "big.QEB"));

  const RunResult back = runQeb(dir.path().string(), {"-d", "-m", "-k=" + kHexKey, "-oback", "big.QEB"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_TRUE(readFile(dir / "back") == plain) << "the container does not give back the file";
}

INSTANTIATE_TEST_SUITE_P(Limits, ThreadsRefused,
                         ::testing::Values(RefusedThreads{"TwoProcesses", 2, std::nullopt},
                                           RefusedThreads{"ThreeProcesses", 3, std::nullopt},
                                           RefusedThreads{"AddressSpace30MB", std::nullopt, 30000},
                                           RefusedThreads{"AddressSpace50MB", std::nullopt, 50000},
                                           RefusedThreads{"AddressSpace70MB", std::nullopt, 70000}),
                         [](const ::testing::TestParamInfo<RefusedThreads>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qeb::test
