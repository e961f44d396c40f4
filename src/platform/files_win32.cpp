#include "platform/files.hpp"

#include <io.h>
#include <windows.h>

#include "platform/error_text.hpp"
#include "platform/wide_win32.hpp"

namespace qeb {

namespace {

using detail::widePathOf;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// A handle for reading the attributes of what the path names; directories
// open too. With `itself`, a symbolic link or junction is not followed.
HANDLE openForAttributes(const std::string& path, bool itself, DWORD access = FILE_READ_ATTRIBUTES) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return ::CreateFileW(widePathOf(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

// A reparse point that sends the name elsewhere: a symbolic link or a
// junction. Others (placeholders of cloud files, deduplicated files) are
// the file itself.
bool redirects(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

// `itself`: the handle was opened on a link itself, not on what it leads to.
bool handleStatus(HANDLE h, bool itself, FileStatus& status) {
  status = FileStatus{};
  const DWORD type = ::GetFileType(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (type != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info)) {
    // A device or a pipe: there, but not a file of its own.
    return type != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
  }
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  status.modified = detail::secondsOfFileTime(info.ftLastWriteTime);
  status.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.symbolicLink = itself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && redirects(h);
  status.regular = !status.directory && !status.symbolicLink;
  status.links = info.nNumberOfLinks;
  status.device = info.dwVolumeSerialNumber;
  status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool pathStatus(const std::string& path, bool itself, FileStatus& status) {
  Handle h(openForAttributes(path, itself));
  return h.ok() && handleStatus(h.get(), itself, status);
}

}  // namespace

namespace detail {

bool descriptorStatus(int fd, FileStatus& status) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return h != INVALID_HANDLE_VALUE && handleStatus(h, false, status);
}

}  // namespace detail

bool fileStatus(const std::string& path, FileStatus& status) { return pathStatus(path, false, status); }

bool linkStatus(const std::string& path, FileStatus& status) { return pathStatus(path, true, status); }

RenameResult renameNoReplace(const std::string& from, const std::string& to) {
  // A move onto another name of the same file (a second link, or the same
  // name in other letter case) succeeds without an error: that name is
  // taken all the same.
  FileStatus source, target;
  if (linkStatus(from, source) && linkStatus(to, target) && source.device == target.device &&
      source.inode == target.inode)
    return RenameResult::targetExists;
  // Without MOVEFILE_REPLACE_EXISTING an existing target is an error; without
  // MOVEFILE_COPY_ALLOWED the move never becomes a copy to another volume.
  if (::MoveFileExW(widePathOf(from).c_str(), widePathOf(to).c_str(), 0)) return RenameResult::done;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return RenameResult::targetExists;
  // Refused for a target that is there and in use: it exists all the same.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
    if (linkStatus(to, target)) return RenameResult::targetExists;
    ::SetLastError(error);
  }
  return RenameResult::failed;
}

bool removeFile(const std::string& path) { return ::DeleteFileW(widePathOf(path).c_str()) != 0; }

bool setModificationTime(const std::string& path, std::int64_t seconds) {
  Handle h(openForAttributes(path, false, FILE_WRITE_ATTRIBUTES));
  if (!h.ok()) return false;
  const FILETIME written = detail::fileTimeOfSeconds(seconds);
  return ::SetFileTime(h.get(), nullptr, nullptr, &written) != 0;
}

bool sameFileIdentity(const std::string& a, const std::string& b) {
  FileStatus sa, sb;
  if (!fileStatus(a, sa) || !fileStatus(b, sb)) return false;
  if (!sa.regular && !sa.directory) return false;  // a device has no identity
  return sa.device == sb.device && sa.inode == sb.inode;
}

std::string lastErrorText() { return errorText(static_cast<int>(::GetLastError())); }

}  // namespace qeb
