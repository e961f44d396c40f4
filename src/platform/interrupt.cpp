#include "platform/interrupt.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "platform/posix_detail.hpp"
#include "platform/terminal_guard.hpp"

namespace qeb {

namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// A fault of the program itself ends it too: the terminal and the partial
// output are put right all the same. A handler already there (a
// sanitizer's) is left in place.
constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Read by the handlers; changed only with those signals blocked.
volatile sig_atomic_t terminalActive = 0;
int terminalFd = -1;
termios terminalSaved{};
termios terminalRaw{};
// Zero-terminated names, or empty, and the directories they are in.
int temporaryDirectory = -1;
std::vector<char>* temporaryName = nullptr;
int setAsideDirectory = -1;  // a handle of our own
std::vector<char>* setAsideTemporary = nullptr;
std::vector<char>* setAsideOriginal = nullptr;

class SignalBlock {
 public:
  SignalBlock() {
    sigset_t all;
    sigemptyset(&all);
    for (int sig : kFatalSignals) sigaddset(&all, sig);
    sigaddset(&all, SIGTSTP);
    sigaddset(&all, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int other : kFatalSignals) sigaddset(&action.sa_mask, other);
  action.sa_flags = 0;
  sigaction(sig, &action, nullptr);
}

void reraise(int sig) {
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

void onFatalSignal(int sig) {
  if (terminalActive) tcsetattr(terminalFd, TCSANOW, &terminalSaved);
  if (temporaryName != nullptr && !temporaryName->empty()) unlinkat(temporaryDirectory, temporaryName->data(), 0);
  // A link never replaces a file: a name taken meanwhile keeps its file.
  if (setAsideTemporary != nullptr && !setAsideTemporary->empty() &&
      linkat(setAsideDirectory, setAsideTemporary->data(), setAsideDirectory, setAsideOriginal->data(), 0) == 0)
    unlinkat(setAsideDirectory, setAsideTemporary->data(), 0);
  reraise(sig);
}

void onStop(int sig) {
  int savedErrno = errno;
  if (terminalActive) tcsetattr(terminalFd, TCSANOW, &terminalSaved);
  reraise(sig);
  // Running again: the handler comes back and so does the key mode.
  install(SIGTSTP, onStop);
  if (terminalActive) tcsetattr(terminalFd, TCSANOW, &terminalRaw);
  errno = savedErrno;
}

}  // namespace

void installInterruptHandlers() {
  static std::vector<char> storage, temporary, original;
  temporaryName = &storage;
  setAsideTemporary = &temporary;
  setAsideOriginal = &original;
  for (int sig : kFatalSignals) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    // A signal the caller chose to ignore stays ignored (nohup, trap '' ...).
    if (current.sa_handler == SIG_IGN) continue;
    install(sig, onFatalSignal);
  }
  for (int sig : kCrashSignals) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    if (current.sa_handler == SIG_DFL && (current.sa_flags & SA_SIGINFO) == 0) install(sig, onFatalSignal);
  }
  // A write beyond the file-size limit then fails like any other write
  // (message 3, no output left) instead of killing the run half-way.
  signal(SIGXFSZ, SIG_IGN);
}

void guardSetAside(const Directory& directory, const std::string& temporary, const std::string& original) {
  if (setAsideTemporary == nullptr) return;
  releaseSetAside();
  SignalBlock block;
  setAsideDirectory = fcntl(detail::DirectoryAccess::descriptor(directory), F_DUPFD_CLOEXEC, 0);
  if (setAsideDirectory < 0) return;
  setAsideTemporary->assign(temporary.begin(), temporary.end());
  setAsideTemporary->push_back('\0');
  setAsideOriginal->assign(original.begin(), original.end());
  setAsideOriginal->push_back('\0');
}

void releaseSetAside() {
  if (setAsideTemporary == nullptr) return;
  SignalBlock block;
  setAsideTemporary->clear();
  setAsideOriginal->clear();
  if (setAsideDirectory >= 0) close(setAsideDirectory);
  setAsideDirectory = -1;
}

namespace detail {

void guardTemporaryName(int directoryFd, const char* name) {
  if (temporaryName == nullptr) return;
  SignalBlock block;
  temporaryDirectory = directoryFd;
  temporaryName->assign(name, name + strlen(name));
  temporaryName->push_back('\0');
}

void releaseTemporaryName() {
  if (temporaryName == nullptr) return;
  SignalBlock block;
  temporaryName->clear();
}

void rememberTerminal(int fd, const termios& saved, const termios& raw) {
  SignalBlock block;
  terminalFd = fd;
  terminalSaved = saved;
  terminalRaw = raw;
  terminalActive = 1;
  struct sigaction current {};
  sigaction(SIGTSTP, nullptr, &current);
  if (current.sa_handler == SIG_DFL) install(SIGTSTP, onStop);
}

void forgetTerminal() {
  SignalBlock block;
  terminalActive = 0;
  struct sigaction current {};
  sigaction(SIGTSTP, nullptr, &current);
  if (current.sa_handler == onStop) signal(SIGTSTP, SIG_DFL);
}

}  // namespace detail

}  // namespace qeb
