#include "platform/interrupt.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/detail.hpp"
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
// The temporary names of the new files in the making, each with the new
// file's own directory handle (-1: a free place). Files of a run in flight
// at once each have one; there are never nearly this many.
struct TemporaryName {
  int directory = -1;
  char name[64] = {};
};
constexpr std::size_t kTemporaryNames = 64;
TemporaryName temporaryNames[kTemporaryNames];
// Zero-terminated names, or empty, and the directories they are in.
// A name that an interrupted run gives back: an input set aside under its
// temporary name, an existing output moved to its backup name just before
// the new one is published.
struct NameToGiveBack {
  int directory = -1;  // a handle of our own
  std::vector<char>* now = nullptr;
  std::vector<char>* original = nullptr;
};
NameToGiveBack setAside;
NameToGiveBack backup;
// Where standard output's file is cut back to, when it is.
volatile sig_atomic_t standardOutputGuarded = 0;
off_t standardOutputStart = 0;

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

// Never over a file: a name taken meanwhile keeps what it holds. Where the
// file system can neither rename without replacing nor make a second link,
// a rename once the name is seen free is the one way back; leaving the file
// under its temporary name would be worse.
void giveBack(const NameToGiveBack& name) {
  if (name.now == nullptr || name.now->empty()) return;
  const int dir = name.directory;
  if (detail::renameAtNoReplace(dir, name.now->data(), dir, name.original->data()) != RenameResult::failed) return;
  struct stat st {};
  if (fstatat(dir, name.original->data(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    renameat(dir, name.now->data(), dir, name.original->data());
}

// The keys typed but not yet read are part of a key: dropped, never left
// for the shell that reads the terminal next, nor echoed once echo is back.
void restoreTerminal() {
  if (!terminalActive) return;
  tcflush(terminalFd, TCIFLUSH);
  tcsetattr(terminalFd, TCSANOW, &terminalSaved);
}

void onFatalSignal(int sig) {
  restoreTerminal();
  for (const TemporaryName& temporary : temporaryNames)
    if (temporary.directory >= 0) unlinkat(temporary.directory, temporary.name, 0);
  giveBack(backup);
  giveBack(setAside);
  if (standardOutputGuarded) (void)ftruncate(STDOUT_FILENO, standardOutputStart);
  reraise(sig);
}

void onStop(int sig) {
  int savedErrno = errno;
  restoreTerminal();
  reraise(sig);
  // Running again: the handler comes back and so does the key mode.
  install(SIGTSTP, onStop);
  if (terminalActive) tcsetattr(terminalFd, TCSANOW, &terminalRaw);
  errno = savedErrno;
}

}  // namespace

void installInterruptHandlers() {
  static std::vector<char> temporary, original, backupName, outputName;
  setAside.now = &temporary;
  setAside.original = &original;
  backup.now = &backupName;
  backup.original = &outputName;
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

namespace {

void release(NameToGiveBack& name) {
  // Only this thread changes the names: one that holds none costs nothing.
  if (name.now == nullptr || name.directory < 0) return;
  SignalBlock block;
  name.now->clear();
  name.original->clear();
  close(name.directory);
  name.directory = -1;
}

void guard(NameToGiveBack& name, const Directory& directory, const std::string& now, const std::string& original) {
  if (name.now == nullptr) return;
  release(name);
  SignalBlock block;
  name.directory = fcntl(detail::DirectoryAccess::descriptor(directory), F_DUPFD_CLOEXEC, 0);
  if (name.directory < 0) return;
  name.now->assign(now.begin(), now.end());
  name.now->push_back('\0');
  name.original->assign(original.begin(), original.end());
  name.original->push_back('\0');
}

}  // namespace

void guardSetAside(const Directory& directory, const std::string& temporary, const std::string& original) {
  guard(setAside, directory, temporary, original);
}

void releaseSetAside() { release(setAside); }

void guardBackup(const Directory& directory, const std::string& backupName, const std::string& outputName) {
  guard(backup, directory, backupName, outputName);
}

void releaseBackup() { release(backup); }

void keepInterruptsFromThisThread() {
  sigset_t fatal;
  sigemptyset(&fatal);
  for (int sig : kFatalSignals) sigaddset(&fatal, sig);
  pthread_sigmask(SIG_BLOCK, &fatal, nullptr);
}

void guardStandardOutputStart(std::int64_t start) {
  SignalBlock block;
  standardOutputStart = static_cast<off_t>(start);
  standardOutputGuarded = 1;
}

void releaseStandardOutputStart() {
  if (!standardOutputGuarded) return;
  SignalBlock block;
  standardOutputGuarded = 0;
}

namespace detail {

void guardTemporaryName(int directoryFd, const char* name) {
  const std::size_t length = strlen(name);
  if (length >= sizeof TemporaryName{}.name) return;
  SignalBlock block;
  TemporaryName* place = nullptr;
  for (TemporaryName& temporary : temporaryNames) {
    if (temporary.directory == directoryFd) {
      place = &temporary;
      break;
    }
    if (place == nullptr && temporary.directory < 0) place = &temporary;
  }
  if (place == nullptr) return;
  // The name first, then the directory that makes the place taken.
  place->directory = -1;
  memcpy(place->name, name, length + 1);
  place->directory = directoryFd;
}

void releaseTemporaryName(int directoryFd) {
  SignalBlock block;
  for (TemporaryName& temporary : temporaryNames)
    if (temporary.directory == directoryFd) temporary.directory = -1;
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
