#pragma once
// Runs the built qeb.exe on Windows as a script would: in a given
// directory, with given words, without a console (so that key prompts read
// standard input, as they do with no terminal elsewhere), standard output
// and error captured.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qeb::test {

struct WindowsRun {
  std::vector<std::string> args;     // the words after the program name, UTF-8
  std::string directory;             // working directory; empty: the current one
  std::optional<std::string> input;  // standard input; none: an empty one
  // Added to the environment, which never carries QEB, TZ or APPDATA from
  // outside.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string program;  // empty: the built qeb.exe
  // Ctrl-Break from outside, this long after the start (0: none). The
  // program then shares the test's console in a process group of its own,
  // which is what the event is sent to.
  int breakAfterMs = 0;
  // Ended from outside by TerminateProcess, as a task manager ends a
  // program, this long after the start (0: never): nothing of the program
  // runs any more, no handler, no destructor.
  int terminateAfterMs = 0;
  int timeoutMs = 60000;
};

inline constexpr unsigned kTerminatedExitCode = 0xDEAD;

struct WindowsResult {
  int exitCode = -1;  // -1: it did not start or did not end in time
  bool breakSent = false;
  bool terminated = false;  // then the exit code is kTerminatedExitCode
  std::string out;
  std::string err;
};

WindowsResult runQebWindows(const WindowsRun& run);

// The built qeb.exe: beside the directory of the test program.
std::string builtQebPath();

// One word as CommandLineToArgvW reads it back.
std::string quotedWord(const std::string& word);

}  // namespace qeb::test
