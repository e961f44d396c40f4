#pragma once
// What the Windows files, folders, new files and the interruption handler
// share. Only the platform includes this.
#include <windows.h>

#include <string>

#include "platform/directory.hpp"
#include "platform/file_status.hpp"
#include "platform/system_handle.hpp"

namespace qeb::detail {

inline HANDLE handleOf(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline SystemHandle systemHandleOf(HANDLE handle) { return reinterpret_cast<SystemHandle>(handle); }

// A handle closed when it goes out of scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (ok()) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

struct DirectoryAccess {
  static HANDLE handle(const Directory& directory) { return handleOf(directory.handle_); }
};

// The status of an open handle; `itself`: it was opened on a link itself,
// not on what the link leads to.
bool handleStatus(HANDLE handle, bool itself, FileStatus& status);

// A name that Windows takes for a device wherever it stands (NUL, CON,
// COM1, LPT1, with any extension), or one with a ':', which names a stream
// of another file: never a file of its own in a folder.
bool isDeviceOrStreamName(const std::wstring& name);

// Reasons of the program's own, in the range of error numbers Windows
// leaves to applications, for what its own words would misname: a folder
// opened as a file is "Access denied" to Windows, a device name and a
// wildcard that matched nothing "Invalid name".
inline constexpr DWORD kErrorIsFolder = 0x20000001;
inline constexpr DWORD kErrorDeviceName = 0x20000002;
inline constexpr DWORD kErrorNoMatch = 0x20000003;

// The reason for a name that is no file of a folder: a device's name, or
// a stream of another file.
DWORD notAFileNameError(const std::wstring& name);

// The full path of the name in the folder held by `directory`, found from
// the handle as the folder is now ("\\?\C:\x\name"), or empty when the
// name is no file name of its own or the folder's path cannot be had.
std::wstring pathInDirectory(HANDLE directory, const std::string& name);

// The status of what the name in that folder leads to, or (`itself`) of
// the name itself.
bool statusInDirectory(HANDLE directory, const std::string& name, bool itself, FileStatus& status);

// MoveFileExW without replacing; another name of the same file (a second
// link, the name in other letter case) counts as taken.
RenameResult renameWideNoReplace(const std::wstring& from, const std::wstring& to);

// Held, the console control handler waits; it takes the lock for good and
// ends the process. Every change that must be whole when the process is
// interrupted (a new file published, a guard set) holds it.
class HandoverLock {
 public:
  HandoverLock();
  ~HandoverLock();
  HandoverLock(const HandoverLock&) = delete;
  HandoverLock& operator=(const HandoverLock&) = delete;
};

}  // namespace qeb::detail
