#include "platform/interrupt.hpp"

#include <signal.h>
#include <windows.h>

#include "platform/win32/console_mode.hpp"
#include "platform/win32/detail.hpp"
#include "platform/win32/wide.hpp"

// Ctrl-C, Ctrl-Break, closing the console, logging off and shutting down
// reach the process as a call of the control handler on a thread of its
// own, while the main thread goes on. The hand-over: every change of the
// guarded names and of the console mode holds one lock; the handler takes
// that lock, puts the names and the console right, and ends the process
// at once while still holding it, so that the main thread can neither
// change the names under it nor run any cleanup of its own afterwards.
// Ending by TerminateProcess runs no destructors of the main thread's
// objects under its feet; the system closes the open files, and an output
// not yet published, marked for deletion from its creation, goes with its
// handle (platform/win32/new_file.cpp publishes under this same lock).
namespace qeb {

namespace {

SRWLOCK guardLock = SRWLOCK_INIT;
std::wstring* setAsideTemporary = nullptr;
std::wstring* setAsideOriginal = nullptr;
std::wstring* backupName = nullptr;
std::wstring* backupOriginal = nullptr;
HANDLE consoleInput = INVALID_HANDLE_VALUE;
DWORD consoleSavedMode = 0;
bool consoleActive = false;

// Called with the lock held, or by a fault on a thread that may hold it.
void putRight() {
  // The keys typed and not yet read are part of a key: never left for the
  // shell that reads the console next.
  if (consoleActive) {
    ::FlushConsoleInputBuffer(consoleInput);
    ::SetConsoleMode(consoleInput, consoleSavedMode);
  }
  // Never replacing: a name taken meanwhile keeps its file.
  if (backupName != nullptr && !backupName->empty()) ::MoveFileExW(backupName->c_str(), backupOriginal->c_str(), 0);
  if (setAsideTemporary != nullptr && !setAsideTemporary->empty())
    ::MoveFileExW(setAsideTemporary->c_str(), setAsideOriginal->c_str(), 0);
}

[[noreturn]] void endProcess(UINT code) {
  ::TerminateProcess(::GetCurrentProcess(), code);
  ::ExitProcess(code);  // not reached
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::AcquireSRWLockExclusive(&guardLock);  // held until the end
      putRight();
      endProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    default: return FALSE;
  }
}

// A fault of the program itself: the same repairs, and no report of the
// fault (whose memory image would hold the key). The faulting thread may
// hold the lock itself; then the names are taken as they stand.
void putRightAfterFault() {
  // Kept once taken: nothing may change the names any more.
  ::TryAcquireSRWLockExclusive(&guardLock);
  putRight();
}

LONG WINAPI onFault(EXCEPTION_POINTERS* fault) {
  putRightAfterFault();
  endProcess(fault != nullptr && fault->ExceptionRecord != nullptr
                 ? static_cast<UINT>(fault->ExceptionRecord->ExceptionCode)
                 : 3u);
}

void onAbort(int) {
  putRightAfterFault();
  endProcess(3);  // the exit code the C runtime gives an abort
}

}  // namespace

void installInterruptHandlers() {
  static std::wstring temporary, original, backup, output;
  {
    detail::HandoverLock lock;
    setAsideTemporary = &temporary;
    setAsideOriginal = &original;
    backupName = &backup;
    backupOriginal = &output;
  }
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  ::SetUnhandledExceptionFilter(onFault);
  ::signal(SIGABRT, onAbort);
}

void guardSetAside(const Directory& directory, const std::string& temporary, const std::string& original) {
  // Both in the folder as it is held now.
  const HANDLE folder = detail::DirectoryAccess::handle(directory);
  std::wstring wideTemporary = detail::pathInDirectory(folder, temporary);
  std::wstring wideOriginal = detail::pathInDirectory(folder, original);
  if (wideTemporary.empty() || wideOriginal.empty()) return;
  detail::HandoverLock lock;
  if (setAsideTemporary == nullptr) return;
  setAsideTemporary->swap(wideTemporary);
  setAsideOriginal->swap(wideOriginal);
}

void releaseSetAside() {
  detail::HandoverLock lock;
  if (setAsideTemporary == nullptr) return;
  setAsideTemporary->clear();
  setAsideOriginal->clear();
}

void guardBackup(const Directory& directory, const std::string& backup, const std::string& output) {
  const HANDLE folder = detail::DirectoryAccess::handle(directory);
  std::wstring wideBackup = detail::pathInDirectory(folder, backup);
  std::wstring wideOutput = detail::pathInDirectory(folder, output);
  if (wideBackup.empty() || wideOutput.empty()) return;
  detail::HandoverLock lock;
  if (backupName == nullptr) return;
  backupName->swap(wideBackup);
  backupOriginal->swap(wideOutput);
}

void releaseBackup() {
  detail::HandoverLock lock;
  if (backupName == nullptr) return;
  backupName->clear();
  backupOriginal->clear();
}

namespace detail {

HandoverLock::HandoverLock() { ::AcquireSRWLockExclusive(&guardLock); }
HandoverLock::~HandoverLock() { ::ReleaseSRWLockExclusive(&guardLock); }

void rememberConsoleMode(HANDLE console, DWORD saved) {
  detail::HandoverLock lock;
  consoleInput = console;
  consoleSavedMode = saved;
  consoleActive = true;
}

void forgetConsoleMode() {
  detail::HandoverLock lock;
  consoleActive = false;
}

}  // namespace detail

// The control handler runs on a thread of its own, whatever the others do.
void keepInterruptsFromThisThread() {}

// Standard output is never written from an offset here (File::writePosition).
void guardStandardOutputStart(std::int64_t) {}
void releaseStandardOutputStart() {}

}  // namespace qeb
