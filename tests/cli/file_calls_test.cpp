// What one file costs in system calls, shown by the built qeb under
// strace: a pipe's buffer is asked about only where an end is a pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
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
                           std::optional<std::string> input = std::nullopt) {
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.program = kStrace;
    const std::string traceFile = traceDir / "trace";
    spec.args = {"-f", "-y", "-o", traceFile, "-e", "trace=" + trace, QEB_BINARY};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.input = std::move(input);
    spec.environment = {noLeakCheck()};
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

}  // namespace
}  // namespace qeb::test
