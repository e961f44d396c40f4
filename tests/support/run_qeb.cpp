/*
 * Runs a program in a forked child, on three pipes or on a pseudo-terminal, and gathers its output
 * and the way it ended. Both paths build the environment before the fork and share execChild() for
 * directory, limits, user and exec. runQeb() feeds the input and drains both outputs in one poll
 * loop until they close or time runs out. PtySession keeps a growing transcript, which waitFor()
 * searches from the end of its last match; finish() collects the child, after which the destructor
 * no longer kills it.
 */
#include "support/run_qeb.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/files.hpp"

extern char** environ;

namespace qeb::test {

namespace {

std::vector<std::string> childEnvironment(const RunSpec& spec) {
  std::vector<std::string> env;
  // Compares only the front of an entry, so it takes "NAME=value" as well as a bare "NAME=". The
  // "=" keeps a given TZ from matching TZDIR.
  auto given = [&](const std::string& entry) {
    for (const auto& [name, value] : spec.environment)
      if (entry.rfind(name + "=", 0) == 0) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.rfind("QEB=", 0) == 0 || entry.rfind("TZ=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        given(entry))
      continue;
    env.push_back(entry);
  }
  // No configuration file of the user running the tests: one the test
  // asks for, or none.
  if (!given("XDG_CONFIG_HOME=")) env.push_back("XDG_CONFIG_HOME=/nonexistent/qeb-test-config");
  for (const auto& [name, value] : spec.environment) env.push_back(name + "=" + value);
  return env;
}

// In the child: directory, limits, then the program. Never returns.
[[noreturn]] void execChild(const RunSpec& spec, const std::vector<std::string>& env) {
  // Here 126 stands for a directory, redirection or user that could not be set, and 127 for a
  // failed exec. _exit() leaves out the exit handlers and buffered output the child copied from
  // the test process.
  if (!spec.directory.empty() && chdir(spec.directory.c_str()) != 0) _exit(126);
  if (spec.errorToNull) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 2) < 0) _exit(126);
    close(null);
  }
  if (spec.fileSizeLimit) {
    // An ignored signal stays ignored across exec; a write beyond the limit then fails with EFBIG
    // instead of ending the program.
    signal(SIGXFSZ, spec.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    struct rlimit limit {
      *spec.fileSizeLimit, *spec.fileSizeLimit
    };
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (spec.coreSizeLimit) {
    struct rlimit limit {
      *spec.coreSizeLimit, *spec.coreSizeLimit
    };
    setrlimit(RLIMIT_CORE, &limit);
  }
  if (spec.openFilesLimit) {
    struct rlimit limit {
      *spec.openFilesLimit, *spec.openFilesLimit
    };
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::string program = !spec.program.empty() ? spec.program
                        : spec.user           ? programForAnyUser()
                                              : std::string(QEB_BINARY);
  if (spec.user) {
    const gid_t group = static_cast<gid_t>(*spec.user);
    // The groups come first and the user last: once setuid() has given up root, the groups can no
    // longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(*spec.user) != 0) _exit(126);
  }
  if (spec.processLimit) {
    struct rlimit limit {
      *spec.processLimit, *spec.processLimit
    };
    setrlimit(RLIMIT_NPROC, &limit);
  }
  // Both lists point into strings of `program`, `spec` and `env`, which must stay unchanged until
  // execve(), and both end with a null pointer.
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // Last: everything above may allocate.
  if (spec.addressSpaceLimit) {
    struct rlimit limit {
      *spec.addressSpaceLimit, *spec.addressSpaceLimit
    };
    setrlimit(RLIMIT_AS, &limit);
  }
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

// The monotonic clock does not follow changes of the system time, so a deadline keeps its
// distance.
long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Sets only what applies: after a signal exitCode keeps its -1, and after an ordinary exit signal
// keeps its 0.
void decodeStatus(int status, RunResult& result) {
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.coreDumped = WCOREDUMP(status);
  }
}

}  // namespace

const std::string& programForAnyUser() {
  struct Copy {
    TempDir dir;
    std::string program;
    Copy() {
      namespace fs = std::filesystem;
      // TempDir opens its directory to the owner alone; other users need 0755 to enter it and run
      // the copy.
      fs::permissions(dir.path(), fs::perms(0755));
      const fs::path to = dir.path() / fs::path(QEB_BINARY).filename();
      fs::copy_file(QEB_BINARY, to);
      fs::permissions(to, fs::perms(0755));
      program = to.string();
    }
  };
  // Built by the first call and destroyed when the test process exits normally, which removes the
  // directory too.
  static const Copy copy;
  return copy.program;
}

RunResult runQeb(const RunSpec& spec) {
  // Made before the fork: the child only runs it.
  if (spec.user && spec.program.empty()) programForAnyUser();
  const std::vector<std::string> env = childEnvironment(spec);
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec keeps these descriptors out of the program, while the copies dup2() makes on 0,
  // 1 and 2 stay open. A write end of inPipe left in the child would keep it from seeing the end
  // of its own input.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();  // no controlling terminal: keys come from standard input
    if (spec.input) {
      dup2(inPipe[0], 0);
    } else {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execChild(spec, env);
  }
  // The child's ends must be closed here: an output pipe reports its end only when no writer is
  // left.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // With the signal ignored, writing to a child that has closed its input fails with EPIPE instead
  // of ending the test process. This stays in force after the call.
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::string input = spec.input.value_or("");
  std::size_t written = 0;
  int inFd = inPipe[1];
  // Input that is given but empty closes the pipe at once, so the program finds the end of input
  // on its first read.
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFd = outPipe[0], errFd = errPipe[0];
  const long long deadline = nowMs() + spec.timeoutMs;
  const long long signalAt = nowMs() + spec.signalAfterMs;
  bool signalPending = spec.signalToSend != 0;
  // Only the two outputs keep the loop going; input still unwritten when they close is given up.
  while (outFd >= 0 || errFd >= 0) {
    if (signalPending && nowMs() >= signalAt) {
      kill(pid, spec.signalToSend);
      signalPending = false;
    }
    pollfd fds[3];
    int count = 0;
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    int left = static_cast<int>(deadline - nowMs());
    // poll() sleeps until the nearer of the two times: with a signal due in 200 ms and 60000 ms
    // left, at most 200 ms.
    int wait = signalPending ? std::max(0, static_cast<int>(signalAt - nowMs())) : left;
    int ready = left <= 0 ? 0 : poll(fds, static_cast<nfds_t>(count), std::min(wait, left));
    // This timeout only marks the moment for the signal, which the top of the loop sends.
    if (ready == 0 && signalPending && nowMs() < deadline) continue;
    if (left <= 0 || ready == 0) {
      kill(pid, SIGKILL);
      result.err += "\n[test: qeb did not finish in time and was killed]";
      break;
    }
    for (int i = 0; i < count; ++i) {
      // A hang-up or error is reported without being asked for, so anything nonzero counts, and
      // the read or write below finds out which it was.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        ssize_t n = write(inFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == outFd ? result.out : result.err;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  int status = 0;
  waitpid(pid, &status, 0);
  decodeStatus(status, result);
  return result;
}

RunResult runQeb(const std::string& directory, std::vector<std::string> args, std::optional<std::string> input) {
  RunSpec spec;
  spec.directory = directory;
  spec.args = std::move(args);
  spec.input = std::move(input);
  return runQeb(spec);
}

PtySession::PtySession(const RunSpec& spec) {
  if (spec.user && spec.program.empty()) programForAnyUser();
  const std::vector<std::string> env = childEnvironment(spec);
  // The terminal's side stays open here too, to read its settings; they
  // are read once before the program starts, so that a test compares with
  // what the program found rather than with what it may already have set.
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  // A program that inherited the master would hold its own terminal open from the other side.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  if (tcgetattr(slave_, &initial_) != 0) throw std::runtime_error("tcgetattr failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Starts a new session with this terminal as the controlling one and puts it on 0, 1 and 2.
    // execChild() must come after it, or errorToNull would be undone.
    if (login_tty(slave_) != 0) _exit(127);
    execChild(spec, env);
  }
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  if (!done_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::readAvailable(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  // A timeout adds nothing and is not reported; the callers watch their own deadlines.
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) transcript_.append(buffer, static_cast<std::size_t>(n));
}

bool PtySession::waitFor(const std::string& text, int timeoutMs) {
  const long long deadline = nowMs() + timeoutMs;
  for (;;) {
    // The search starts behind the last match, so a prompt shown twice can be awaited twice: in
    // "Key: Key: " the first match of "Key: " moves matched_ to 5, the second to 10. Text that
    // arrives in pieces is still found, as the whole transcript is kept.
    std::size_t at = transcript_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    int left = static_cast<int>(deadline - nowMs());
    if (left <= 0) return false;
    readAvailable(left);
  }
}

void PtySession::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The terminal may take only part of the bytes, so the next write goes on from there; an error
    // ends the sending without a report.
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

termios PtySession::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void PtySession::signal(int sig) { kill(pid_, sig); }

RunResult PtySession::finish(int timeoutMs) {
  RunResult result;
  const long long deadline = nowMs() + timeoutMs;
  int status = 0;
  for (;;) {
    // Reading between the checks keeps the terminal's buffer from filling up, which would block
    // the program in a write and hold off its end.
    readAvailable(20);
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) break;
    if (nowMs() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      transcript_ += "\n[test: qeb did not finish in time and was killed]";
      break;
    }
  }
  // The child is collected on both ways out of the loop, and its pid may be given to another
  // process, so the destructor must not signal it.
  done_ = true;
  // What the program wrote just before it ended.
  for (int i = 0; i < 5; ++i) readAvailable(10);
  decodeStatus(status, result);
  result.out = transcript_;
  return result;
}

void expectNotDone(const RunResult& r) {
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
}

}  // namespace qeb::test
