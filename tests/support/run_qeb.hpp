#pragma once
// Runs the built qeb as a user would: in a given directory, with given
// words, environment and standard input, and without a controlling
// terminal unless a pseudo-terminal is asked for.
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qeb::test {

struct RunSpec {
  std::vector<std::string> args;     // the words after the program name
  std::string directory;             // working directory; empty: the current one
  std::optional<std::string> input;  // standard input; none: /dev/null
  // Added to the environment, in place of any variable of the same name
  // from outside; QEB and TZ never come from outside, nor XDG_CONFIG_HOME,
  // which leads nowhere unless given: no configuration file of the user.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string program;                      // empty: the built qeb
  std::optional<rlim_t> fileSizeLimit;      // RLIMIT_FSIZE of the child
  bool ignoreFileSizeSignal = true;         // with a limit: SIGXFSZ ignored in the child
  std::optional<rlim_t> coreSizeLimit;      // RLIMIT_CORE of the child
  std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS of the child, in bytes
  std::optional<rlim_t> openFilesLimit;     // RLIMIT_NOFILE of the child, as ulimit -n
  // The child runs as this user (and group of the same number), and runs
  // programForAnyUser() unless `program` says otherwise.
  std::optional<uid_t> user;
  // RLIMIT_NPROC of the child, set once it is the user above: the user's
  // processes and threads, system-wide, beyond which no thread starts.
  std::optional<rlim_t> processLimit;
  // A fault from outside: this signal is sent once, this long after the
  // start (0: none). Whether it lands before, during or after the work
  // is the point of sending it; no outcome may depend on the timing.
  int signalToSend = 0;
  int signalAfterMs = 0;
  int timeoutMs = 60000;
  // On a pseudo-terminal: standard error goes to /dev/null instead, as
  // with 2>/dev/null.
  bool errorToNull = false;
};

struct RunResult {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  bool coreDumped = false;  // ended by a signal, and a core file was written
  std::string out;
  std::string err;
};

RunResult runQeb(const RunSpec& spec);

// The built qeb, copied once into a directory of its own under the
// temporary directory, where any user may run it: a run as another user
// (RunSpec::user, setpriv) must not depend on where the build tree sits,
// which may be below a directory only its owner can enter.
const std::string& programForAnyUser();

// A file passed over or not done as asked: the run goes on with the rest
// and ends with exit code 1, never with a fatal code or a signal.
void expectNotDone(const RunResult& r);

// Shorthand: qeb with these words in this directory.
RunResult runQeb(const std::string& directory, std::vector<std::string> args,
                 std::optional<std::string> input = std::nullopt);

// qeb on a pseudo-terminal of its own, as its controlling terminal.
class PtySession {
 public:
  explicit PtySession(const RunSpec& spec);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads the terminal until `text` has appeared after the last match.
  bool waitFor(const std::string& text, int timeoutMs = 30000);
  void send(const std::string& bytes);
  // The terminal's settings as the program sees them now, and as they were
  // before it started.
  termios settings() const;
  const termios& initialSettings() const { return initial_; }
  void signal(int sig);
  // Waits for the end of the program; the exit code or signal, and all the
  // terminal showed in `out`.
  RunResult finish(int timeoutMs = 60000);
  const std::string& transcript() const { return transcript_; }
  pid_t pid() const { return pid_; }

 private:
  void readAvailable(int timeoutMs);
  int master_ = -1;
  int slave_ = -1;
  termios initial_{};
  pid_t pid_ = -1;
  std::string transcript_;
  std::size_t matched_ = 0;
  bool done_ = false;
};

}  // namespace qeb::test
