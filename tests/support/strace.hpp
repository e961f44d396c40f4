#pragma once
// qeb's system calls as strace records them: the tracer's path, the
// environment a traced run needs, the calls of a trace made with -y, and the
// line that says a traced process was stopped by an injected signal.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qeb::test {

inline const std::string kStrace = "/usr/bin/strace";

// A leak check cannot run under a tracer: under the sanitizers it is left
// out of traced runs alone.
std::pair<std::string, std::string> noLeakCheck();

// One system call of a trace made with -y: descriptors carry what they lead
// to, as 5</dir/name>.
struct Call {
  std::string name;
  std::vector<std::string> args;
  bool ok = false;
};

// The arguments of one call, split at the commas outside quotes and angle
// brackets; escapes in quoted text are taken as the character they escape.
std::vector<std::string> splitArgs(const std::string& text);

// Every completed call of a trace file, in order.
std::vector<Call> readTrace(const std::filesystem::path& file);

// What a descriptor argument leads to: the text between its angle brackets.
std::string target(const std::string& descriptor);

// Starts strace with these options on the built qeb with these words, in
// `directory`, its standard output and error into the file `output`, leak
// checks left out; returns the tracer's process.
pid_t startTraced(const std::vector<std::string>& traceOptions, const std::vector<std::string>& words,
                  const std::filesystem::path& directory, const std::filesystem::path& output);

// The process that the trace at `log` reports stopped by an injected
// SIGSTOP; -1 when the tracer ends first (or, as a guard, after a minute,
// when the tracer is killed). The log, not the process state, tells: a
// traced process also stops briefly at each of its system calls.
pid_t stoppedIn(const std::filesystem::path& log, pid_t tracer);

}  // namespace qeb::test
