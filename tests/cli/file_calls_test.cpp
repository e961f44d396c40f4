// What one file costs in system calls, shown by the built qeb under
// strace: a pipe's buffer is asked about only where an end is a pipe, and
// a container whose body is one transfer goes into its new file in one
// write, its header and check record in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/strace.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-k00112233445566778899AABBCCDDEEFF";

class FileCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace to record the system calls";
  }

  // qeb under strace with -y in the test's directory, the calls of `trace`
  // recorded; `input` is its standard input, a pipe.
  std::vector<Call> traced(const std::vector<std::string>& args, const std::string& trace,
                           std::optional<std::string> input = std::nullopt,
                           std::vector<std::pair<std::string, std::string>> environment = {}) {
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.program = kStrace;
    const std::string traceFile = traceDir / "trace";
    spec.args = {"-f", "-y", "-o", traceFile, "-e", "trace=" + trace, QEB_BINARY};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.input = std::move(input);
    spec.environment = std::move(environment);
    spec.environment.push_back(noLeakCheck());
    const RunResult r = runQeb(spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readTrace(traceFile);
  }

  TempDir dir;
  TempDir traceDir;
};

bool asksPipeSize(const Call& c) {
  return c.name == "fcntl" && c.args.size() >= 2 && (c.args[1] == "F_GETPIPE_SZ" || c.args[1] == "F_SETPIPE_SZ");
}

// A file into a new file has no pipe at either end: nothing asks. A pipe
// in and a pipe out each get their buffer widened.
TEST_F(FileCalls, OnlyPipesAreAskedForTheirBuffer) {
  writeFile(dir / "a.bin", randomBytes(1024, 1));
  for (const Call& c : traced({"-e", "-m", kKey, "a.bin"}, "fcntl"))
    EXPECT_FALSE(asksPipeSize(c)) << c.name << " " << c.args[0] << " " << c.args[1];
  EXPECT_TRUE(fileExists(dir / "a.QEB"));

  const Bytes plain = randomBytes(300000, 2);
  std::set<std::string> widened;
  for (const Call& c : traced({"-e", "-m", kKey, "-o-", "-"}, "fcntl", std::string(plain.begin(), plain.end())))
    if (c.ok && asksPipeSize(c) && c.args[1] == "F_SETPIPE_SZ" && target(c.args[0]).starts_with("pipe:"))
      widened.insert(target(c.args[0]));
  EXPECT_EQ(widened.size(), 2u) << "standard input and standard output, each a pipe";
}

// The file the output's descriptor led to before it was given `name`.
std::string outputFileOf(const std::vector<Call>& calls, const std::string& name) {
  for (const Call& c : calls)
    if (c.ok && c.name == "linkat" && c.args.size() >= 4 && c.args[3] == "\"" + name + "\"") return target(c.args[0]);
  return {};
}

// Every size up to one transfer's (1,064,960 bytes), on the calling thread
// and on eight: the output gets one write and nothing written at an offset
// after, and the container still decrypts with its check record matched.
TEST_F(FileCalls, ASmallContainerIsOneWrite) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1024}, std::size_t{20480}, std::size_t{1064959}})
    for (const char* threads : {"1", "8"}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, QEB_THREADS=" + threads);
      const Bytes plain = randomBytes(size, size + 3);
      writeFile(dir / "a.bin", plain);
      fs::remove(dir / "a.QEB");
      const std::vector<Call> calls = traced({"-e", "-m", kKey, "a.bin"}, "write,writev,pwrite64,linkat", std::nullopt,
                                             {{"QEB_THREADS", threads}});
      const std::string output = outputFileOf(calls, "a.QEB");
      ASSERT_FALSE(output.empty()) << "a.QEB was not published";
      std::size_t writes = 0, atOffset = 0;
      for (const Call& c : calls) {
        if (c.args.empty() || target(c.args[0]) != output) continue;
        if (c.name == "write" || c.name == "writev") ++writes;
        if (c.name == "pwrite64") ++atOffset;
      }
      EXPECT_EQ(writes, 1u);
      EXPECT_EQ(atOffset, 0u);
      fs::remove(dir / "a.bin");
      const RunResult r = runQeb(dir.path().string(), {"-d", "-m", kKey, "-oback.bin", "a.QEB"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(readFile(dir / "back.bin"), plain);
      fs::remove(dir / "back.bin");
    }
}

}  // namespace
}  // namespace qeb::test
