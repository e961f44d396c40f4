// The key text given in the environment variable leaves no copy in the
// process's memory once the options are read: looked for by root in the
// memory of a running qeb, held still in the middle of a threaded CBC pass
// by an output FIFO that nobody drains yet, after a first file whose pass
// threads have come and gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
    for (auto at = bytes.begin(); (at = std::search(at, bytes.begin() + n, text.begin(), text.end())) !=
                                  bytes.begin() + n;
         ++at)
      ++found;
  }
  ::close(mem);
  return found;
}

struct MemoryCase {
  const char* name;
  const char* mode;
  const char* fifo;  // the second file's output, held still
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class KeyTextInMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(KeyTextInMemory, NoCopyLeftDuringTheThreadedPass) {
  const MemoryCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "reading another process's memory needs root";
#ifdef QEB_UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory is too large to read through";
#endif
  TempDir dir;
  writeFile(dir / "first", randomBytes(3 << 20, 71));
  writeFile(dir / "second", randomBytes(3 << 20, 72));
  fs::create_directory(dir.path() / "enc");
  fs::create_directory(dir.path() / "out");
  std::vector<std::string> words = {"env", "QEB=-k" + kKeyText, "QEB_THREADS=8", QEB_BINARY, c.mode, "-m", "-c2",
                                    "-oout/"};
  if (std::string(c.mode) == "-d") {
    const RunResult made = runQeb(dir.path().string(), {"-e", "-m", "-c2", "-k" + kKeyText, "-oenc/", "first", "second"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    words.insert(words.end(), {"enc/first.QEB", "enc/second.QEB"});
  } else {
    words.insert(words.end(), {"first", "second"});
  }
  const std::string fifo = dir / c.fifo;
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int drain = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(drain, 0);

  Background qeb(words, dir.path().string());
  // Once the pipe holds half its room of body, the pass is under way and
  // cannot end: the rest of the file waits for the pipe to be drained.
  const int full = ::fcntl(drain, F_GETPIPE_SZ) / 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int held = 0;
  while (held < full && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::ioctl(drain, FIONREAD, &held), 0);
  }
  ASSERT_GE(held, full) << "the second pass never filled its output";

  // The scan reads what it should: the thread switch sits in the process's
  // environment, the key text nowhere.
  EXPECT_GE(occurrencesInMemory(qeb.pid(), "QEB_THREADS=8"), 1u);
  EXPECT_EQ(occurrencesInMemory(qeb.pid(), kKeyText), 0u);

  ASSERT_NE(::fcntl(drain, F_SETFL, 0), -1);
  char buffer[65536];
  while (::read(drain, buffer, sizeof buffer) > 0) {
  }
  ::close(drain);
  EXPECT_EQ(qeb.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Passes, KeyTextInMemory,
                         ::testing::Values(MemoryCase{"Encryption", "-e", "out/second.QEB"},
                                           MemoryCase{"Decryption", "-d", "out/second"}),
                         [](const ::testing::TestParamInfo<MemoryCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qeb::test
