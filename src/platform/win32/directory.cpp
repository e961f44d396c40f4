#include "platform/directory.hpp"

#include <windows.h>

#include <utility>
#include <vector>

#include "platform/win32/detail.hpp"
#include "platform/win32/wide.hpp"

// Windows names files by path only: a folder is held by a handle opened
// without delete sharing, so that nobody can rename or remove it while the
// run works in it (and NTFS renames no folder above an open one either),
// and every name is joined to the path the system gives for that handle
// as the folder is now, all links in it resolved. A junction or symbolic
// link on the way that is changed meanwhile no longer leads anywhere new.
namespace qeb {

namespace {

using detail::handleOf;
using detail::pathInDirectory;

// The class of SetFileInformationByHandle that removes a name at once
// (Windows 10 1607 on), numbered as the system has it: the cross
// compiler's headers leave it out.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Reading rights are what makes the sharing count: a handle for
// attributes alone would pin nothing.
constexpr DWORD kPinningAccess[] = {FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE, FILE_TRAVERSE | SYNCHRONIZE};

HANDLE openPinned(const std::wstring& where) {
  HANDLE h = INVALID_HANDLE_VALUE;
  for (DWORD access : kPinningAccess) {
    h = ::CreateFileW(where.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  return h;
}

HANDLE openIn(HANDLE directory, const std::string& name, DWORD access, DWORD flags) {
  const std::wstring path = pathInDirectory(directory, name);
  if (path.empty()) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

namespace detail {

std::wstring pathInDirectory(HANDLE directory, const std::string& name) {
  const std::wstring wideName = wideOf(name);
  if (wideName.empty() || wideName.find_first_of(L"\\/") != std::wstring::npos || wideName == L"." ||
      wideName == L"..") {
    ::SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  if (isDeviceOrStreamName(wideName)) {
    ::SetLastError(notAFileNameError(wideName));
    return {};
  }
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(directory, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      if (path.back() != L'\\') path += L'\\';
      return path + wideName;
    }
    buffer.resize(n + 1);
  }
}

bool statusInDirectory(HANDLE directory, const std::string& name, bool itself, FileStatus& status) {
  detail::OwnedHandle h(openIn(directory, name, FILE_READ_ATTRIBUTES,
                               FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0)));
  return h.ok() && handleStatus(h.get(), itself, status);
}

}  // namespace detail

Directory Directory::holding(const std::string& path, std::string& name) {
  Directory dir = openHolding(path, name);
  if (!dir.isOpen()) dir.openError_ = static_cast<int>(::GetLastError());
  return dir;
}

Directory Directory::openHolding(const std::string& path, std::string& name) {
  Directory dir;
  // The last element follows the last separator, or a drive's colon ("C:x").
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") {
    // A path that ends in a separator names no file in the folder.
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return dir;
  }
  // A device is no file in a folder, and a stream is part of another file.
  if (detail::isDeviceOrStreamName(detail::wideOf(name))) {
    ::SetLastError(detail::notAFileNameError(detail::wideOf(name)));
    return dir;
  }
  // A drive alone ("C:") is that drive's current folder: "C:.".
  const std::string where = cut == std::string::npos ? std::string(".")
                            : path[cut] == ':'       ? path.substr(0, cut + 1) + "."
                                                     : path.substr(0, cut + 1);
  HANDLE h = openPinned(detail::widePathOf(where));
  if (h == INVALID_HANDLE_VALUE) {
    // The folder of the path is what is missing.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) ::SetLastError(ERROR_PATH_NOT_FOUND);
    return dir;
  }
  FileStatus status;
  if (!detail::handleStatus(h, false, status) || !status.directory) {
    ::CloseHandle(h);
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return dir;
  }
  dir.handle_ = detail::systemHandleOf(h);
  return dir;
}

// Each file's folder is opened anew here: the reuse is no gain worth its
// own rules for drives and device names.
Directory Directory::holdingAgain(const std::string& path, std::string& name, Directory& held) {
  held = Directory();
  return holding(path, name);
}

bool Directory::holdsPlaceOf(const std::string&, std::string&) const { return false; }

Directory::~Directory() {
  if (isOpen()) ::CloseHandle(handleOf(handle_));
}

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      openError_(std::exchange(other.openError_, 0)),
      error_(std::exchange(other.error_, 0)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (isOpen()) ::CloseHandle(handleOf(handle_));
    handle_ = std::exchange(other.handle_, kNoHandle);
    openError_ = std::exchange(other.openError_, 0);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

Directory Directory::duplicate() const {
  Directory copy;
  HANDLE h = nullptr;
  if (isOpen() && ::DuplicateHandle(::GetCurrentProcess(), handleOf(handle_), ::GetCurrentProcess(), &h, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS))
    copy.handle_ = detail::systemHandleOf(h);
  else copy.openError_ = static_cast<int>(isOpen() ? ::GetLastError() : ERROR_INVALID_HANDLE);
  return copy;
}

bool Directory::sameAs(const Directory& other) const {
  FileStatus a, b;
  return isOpen() && other.isOpen() && detail::handleStatus(handleOf(handle_), false, a) &&
         detail::handleStatus(handleOf(other.handle_), false, b) && a.identity == b.identity;
}

bool Directory::status(const std::string& name, FileStatus& status) const {
  return isOpen() && detail::statusInDirectory(handleOf(handle_), name, false, status);
}

bool Directory::linkStatus(const std::string& name, FileStatus& status) const {
  return isOpen() && detail::statusInDirectory(handleOf(handle_), name, true, status);
}

RenameResult Directory::renameNoReplace(const std::string& from, const std::string& to) const {
  RenameResult result = RenameResult::failed;
  if (isOpen()) {
    const std::wstring source = pathInDirectory(handleOf(handle_), from);
    const std::wstring target = pathInDirectory(handleOf(handle_), to);
    if (!source.empty() && !target.empty()) result = detail::renameWideNoReplace(source, target);
  } else {
    ::SetLastError(ERROR_INVALID_HANDLE);
  }
  if (result != RenameResult::done) error_ = static_cast<int>(::GetLastError());
  return result;
}

bool Directory::remove(const std::string& name) const {
  if (removeName(name)) return true;
  error_ = static_cast<int>(::GetLastError());
  return false;
}

bool Directory::removeName(const std::string& name) const {
  if (!isOpen()) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The name itself, never what a link leads to; a folder is never removed.
  detail::OwnedHandle h(openIn(handleOf(handle_), name, DELETE | FILE_READ_ATTRIBUTES,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  FileStatus status;
  if (!h.ok() || !detail::handleStatus(h.get(), true, status)) return false;
  if (status.directory) {
    ::SetLastError(ERROR_DIRECTORY);
    return false;
  }
  // The name goes at once, even while the run still holds the file open;
  // where the file system cannot do that, it goes with the last handle.
  FILE_DISPOSITION_INFO_EX now{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  if (::SetFileInformationByHandle(h.get(), kFileDispositionInfoEx, &now, sizeof now)) return true;
  FILE_DISPOSITION_INFO later{static_cast<BOOLEAN>(TRUE)};
  return ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &later, sizeof later) != 0;
}

// Windows lets a program flush no folder's entries: the output's own
// FlushFileBuffers before publication is what reaches the disk.
bool Directory::sync() const {
  if (isOpen()) return true;
  error_ = static_cast<int>(ERROR_INVALID_HANDLE);
  return false;
}

File Directory::notOpened(int error) {
  File none;
  none.openErrno_ = error;
  return none;
}

File Directory::openToRead(const std::string& name, bool) const {
  // Windows has no named pipes in folders to wait for.
  if (!isOpen()) return notOpened(static_cast<int>(ERROR_INVALID_HANDLE));
  HANDLE h = openIn(handleOf(handle_), name, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
  if (h != INVALID_HANDLE_VALUE) return File(detail::systemHandleOf(h));
  // Said as a Windows user knows it: a folder, not "Access denied"; a
  // pattern that matched nothing (the command line keeps it as a word),
  // not "Invalid name".
  const DWORD error = ::GetLastError();
  FileStatus status;
  if (error == ERROR_ACCESS_DENIED && detail::statusInDirectory(handleOf(handle_), name, false, status) &&
      status.directory)
    return notOpened(static_cast<int>(detail::kErrorIsFolder));
  if (error == ERROR_INVALID_NAME && name.find_first_of("*?") != std::string::npos)
    return notOpened(static_cast<int>(detail::kErrorNoMatch));
  return notOpened(static_cast<int>(error));
}

File Directory::openToWriteInPlace(const std::string& name) const {
  if (!isOpen()) return notOpened(static_cast<int>(ERROR_INVALID_HANDLE));
  HANDLE h = openIn(handleOf(handle_), name, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
  return h != INVALID_HANDLE_VALUE ? File(detail::systemHandleOf(h)) : notOpened(static_cast<int>(::GetLastError()));
}

File Directory::openToOverwrite(const std::string& name, bool& refusedLink) const {
  refusedLink = false;
  if (!isOpen()) return notOpened(static_cast<int>(ERROR_INVALID_HANDLE));
  HANDLE h = openIn(handleOf(handle_), name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return notOpened(static_cast<int>(::GetLastError()));
  FileStatus status;
  const bool link = detail::handleStatus(h, true, status) && status.symbolicLink;
  // Only a file on a disk, never a device behind the name.
  DWORD refusal = link || ::GetFileType(h) != FILE_TYPE_DISK ? ERROR_INVALID_NAME : ERROR_SUCCESS;
  // A read-only file is not for overwriting, also where the system would
  // let this process write it all the same (an administrator's under Wine).
  FILE_BASIC_INFO basic{};
  if (refusal == ERROR_SUCCESS && ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
    refusal = ERROR_ACCESS_DENIED;
  if (refusal != ERROR_SUCCESS) {
    ::CloseHandle(h);
    refusedLink = link;
    return notOpened(static_cast<int>(refusal));
  }
  return File(detail::systemHandleOf(h));
}

}  // namespace qeb
