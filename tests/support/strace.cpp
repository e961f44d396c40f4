/*
 * Runs the built qeb under strace and turns the resulting log back into values. startTraced forks
 * the tracer and returns its process id, which stoppedIn needs to notice that the tracer has ended
 * while it polls the log. readTrace parses a log line by line, leaving the arguments to splitArgs,
 * and target pulls the path out of a descriptor argument.
 */
#include "support/strace.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace qeb::test {

std::pair<std::string, std::string> noLeakCheck() {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // For a repeated option the sanitizer keeps the last value, so the suffix wins over an inherited
  // setting.
  return {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0"};
}

std::vector<std::string> splitArgs(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false;
  int angle = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Without this, an escaped quote would end the quoted text and expose later commas.
    if (quoted && c == '\\' && i + 1 < text.size()) {
      current += text[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '<') ++angle;
    if (!quoted && c == '>') --angle;
    // The text 5</a,b>, "x" gives two arguments, 5</a,b> and "x" with its quotes kept.
    if (!quoted && angle == 0 && c == ',') {
      args.push_back(current);
      current.clear();
      if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

std::vector<Call> readTrace(const std::filesystem::path& file) {
  std::vector<Call> calls;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t open = line.find('(');
    // Searching from the end passes over the same characters inside an argument.
    const std::size_t close = line.rfind(") = ");
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::size_t start = line.rfind(' ', open);
    const std::size_t nameAt = start == std::string::npos ? 0 : start + 1;
    Call call;
    call.name = line.substr(nameAt, open - nameAt);
    call.args = splitArgs(line.substr(open + 1, close - open - 1));
    // The result starts four characters after the bracket: "-1 ENOENT" is a failure, "3" a
    // success.
    call.ok = line.size() > close + 4 && line[close + 4] != '-';
    calls.push_back(call);
  }
  return calls;
}

std::string target(const std::string& descriptor) {
  const std::size_t open = descriptor.find('<');
  const std::size_t close = descriptor.rfind('>');
  return open == std::string::npos || close == std::string::npos ? "" : descriptor.substr(open + 1, close - open - 1);
}

pid_t startTraced(const std::vector<std::string>& traceOptions, const std::vector<std::string>& words,
                  const std::filesystem::path& directory, const std::filesystem::path& output) {
  std::vector<std::string> all{kStrace};
  all.insert(all.end(), traceOptions.begin(), traceOptions.end());
  all.push_back(QEB_BINARY);
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, which must not change before execv.
  for (std::string& word : all) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string leaks = noLeakCheck().second;
  const pid_t tracer = ::fork();
  if (tracer != 0) return tracer;
  // Changing directory first makes a relative `output` land in `directory`.
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) ::_exit(126);
  ::dup2(out, 1);
  ::dup2(out, 2);
  ::setenv("ASAN_OPTIONS", leaks.c_str(), 1);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

pid_t stoppedIn(const std::filesystem::path& log, pid_t tracer) {
  // The log is read again until the line is there; the pause between reads
  // only spares the processor, the line is what is waited for.
  for (int attempt = 0; attempt < 6000; ++attempt) {
    std::ifstream in(log);
    std::string line;
    // The number read is the process id that opens the line, as in "123 --- stopped by SIGSTOP
    // ---".
    while (std::getline(in, line))
      if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) return static_cast<pid_t>(std::stol(line));
    int status = 0;
    // This also reaps the tracer, so after -1 the caller has nothing left to wait for.
    if (::waitpid(tracer, &status, WNOHANG) == tracer) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(tracer, SIGKILL);
  ::waitpid(tracer, nullptr, 0);
  return -1;
}

}  // namespace qeb::test
