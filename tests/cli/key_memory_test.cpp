// The key text given in the environment variable leaves no copy in the
// process's memory once the options are read: looked for by root in the
// memory of a running qeb, held still in the middle of a threaded CBC pass
// (stopped by the tracer at a read of its input), after a first file
// whose pass threads have come and gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/background.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/sanitizer.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

// Sixteen characters, all of which count: longer than a string keeps in
// place, so that a copy of a word would be one made on the heap.
const std::string kKeyText = "OpenSesame-7Q4xZ";
const std::string kStrace = "/usr/bin/strace";

// The thread of the run that the tracer's log reports stopped by the
// injected signal; -1 when the tracer ends first (or, as a guard, after a
// minute).
pid_t stoppedIn(const std::string& log, pid_t tracer) {
  for (int attempt = 0; attempt < 6000; ++attempt) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
      if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) return static_cast<pid_t>(std::stol(line));
    int status = 0;
    if (::waitpid(tracer, &status, WNOHANG) == tracer) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Whether every thread of the process has reached its stop: a signal to
// go on sent earlier would be taken by the stop still under way.
bool everyThreadStopped(pid_t process) {
  const fs::path tasks = "/proc/" + std::to_string(process) + "/task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("State:", 0) == 0 && line.find("(tracing stop)") == std::string::npos &&
          line.find("(stopped)") == std::string::npos)
        return false;
  }
  return !error;
}

// The process a thread belongs to.
pid_t processOf(pid_t thread) {
  std::ifstream status("/proc/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Tgid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(5)));
  return thread;
}

// How often `text` occurs in the readable memory of process `pid`.
std::size_t occurrencesInMemory(pid_t pid, const std::string& text) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return 0;
  std::size_t found = 0;
  std::string line;
  std::vector<char> bytes;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.empty() || perms[0] != 'r') continue;
    const std::size_t dash = range.find('-');
    const unsigned long long from = std::stoull(range.substr(0, dash), nullptr, 16);
    const unsigned long long to = std::stoull(range.substr(dash + 1), nullptr, 16);
    bytes.resize(static_cast<std::size_t>(to - from));
    const ssize_t n = ::pread(mem, bytes.data(), bytes.size(), static_cast<off_t>(from));
    if (n <= 0) continue;  // [vvar] and the like
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.begin() + n, text.begin(), text.end())) != bytes.begin() + n; ++at)
      ++found;
  }
  ::close(mem);
  return found;
}

struct MemoryCase {
  const char* name;
  const char* mode;
  const char* held;  // the second file's input, at whose read `stopAt` the run stops:
  int stopAt;        // the second read of its body
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class KeyTextInMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(KeyTextInMemory, NoCopyLeftDuringTheThreadedPass) {
  const MemoryCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "reading another process's memory needs root";
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace to hold the run";
#ifdef QEB_UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory is too large to read through";
#endif
  TempDir dir, logs;
  writeFile(dir / "first", randomBytes(3 << 20, 71));
  writeFile(dir / "second", randomBytes(3 << 20, 72));
  fs::create_directory(dir.path() / "enc");
  fs::create_directory(dir.path() / "out");
  const std::string trace = logs / "trace";
  std::vector<std::string> words = {kStrace,
                                    "-f",
                                    "-o",
                                    trace,
                                    "-P",
                                    dir / c.held,
                                    "-e",
                                    "trace=read",
                                    "-e",
                                    "inject=read:signal=SIGSTOP:when=" + std::to_string(c.stopAt),
                                    "env",
                                    "QEB=-k" + kKeyText,
                                    "QEB_THREADS=8",
                                    QEB_BINARY,
                                    c.mode,
                                    "-m",
                                    "-c2",
                                    "-oout/"};
  if (std::string(c.mode) == "-d") {
    const RunResult made = runQeb(dir.path().string(),
                                  {"-e", "-m", "-c2", "-k" + kKeyText, "-oenc/", "first", "second"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    words.insert(words.end(), {"enc/first.QEB", "enc/second.QEB"});
  } else {
    words.insert(words.end(), {"first", "second"});
  }
  Background tracer(words, dir.path().string());
  // The second input's pass is under way, the first file's done. The tracer's log tells, not the process state.
  const pid_t stopped = stoppedIn(trace, tracer.pid());
  ASSERT_GT(stopped, 0) << "the second pass was never held";
  const pid_t qeb = processOf(stopped);
  for (int attempt = 0; attempt < 6000 && !everyThreadStopped(qeb); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(everyThreadStopped(qeb)) << "the run's threads never all stopped";

  // The scan reads what it should: the thread switch sits in the process's
  // environment, the key text nowhere.
  EXPECT_GE(occurrencesInMemory(qeb, "QEB_THREADS=8"), 1u);
  EXPECT_EQ(occurrencesInMemory(qeb, kKeyText), 0u);

  ::kill(qeb, SIGCONT);
  EXPECT_EQ(tracer.wait(), 0);
  EXPECT_TRUE(fs::is_regular_file(dir / (std::string(c.mode) == "-e" ? "out/second.QEB" : "out/second")));
}

INSTANTIATE_TEST_SUITE_P(Passes, KeyTextInMemory,
                         ::testing::Values(MemoryCase{"Encryption", "-e", "second", 2},
                                           MemoryCase{"Decryption", "-d", "enc/second.QEB", 4}),
                         [](const ::testing::TestParamInfo<MemoryCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qeb::test
