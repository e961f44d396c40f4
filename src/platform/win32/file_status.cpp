#include "platform/file_status.hpp"

#include <windows.h>

#include <cwctype>
#include <mutex>
#include <unordered_map>

#include "platform/error_text.hpp"
#include "platform/win32/detail.hpp"
#include "platform/win32/wide.hpp"

namespace qeb {

namespace {

using detail::widePathOf;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond steps in a second.
constexpr std::uint64_t kTicksPerSecond = 10000000u;

// A handle for reading the attributes of what the path names; directories
// open too. With `itself`, a symbolic link or junction is not followed.
HANDLE openForAttributes(const std::wstring& path, bool itself) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

// A reparse point that sends the name elsewhere: a symbolic link or a
// junction. Others (placeholders of cloud files, deduplicated files) are
// the file itself.
bool redirects(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

bool pathStatus(const std::wstring& path, bool itself, FileStatus& status) {
  detail::OwnedHandle h(openForAttributes(path, itself));
  return h.ok() && detail::handleStatus(h.get(), itself, status);
}

// The base of a name before its first '.', without the spaces Windows
// drops at its end, in capitals.
std::wstring deviceBaseOf(const std::wstring& name) {
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  return base;
}

// Wine looks a handle's volume up by the name its file was opened under:
// once the file is renamed (an input set aside, an output published) the
// handle reports a volume serial of 0. The serial its file was first seen
// with stands in then, so that the handle still names the file it did.
std::uint64_t steadySerial(DWORD serial, std::uint64_t index) {
  static std::mutex lock;
  static std::unordered_map<std::uint64_t, DWORD> seen;  // file index -> serial
  const std::lock_guard<std::mutex> guard(lock);
  if (serial != 0) {
    seen.emplace(index, serial);
    return serial;
  }
  const auto found = seen.find(index);
  return found != seen.end() ? found->second : 0;
}

}  // namespace

namespace detail {

bool handleStatus(HANDLE h, bool itself, FileStatus& status) {
  status = FileStatus{};
  const DWORD type = ::GetFileType(h);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    // A console, NUL, a pipe: there, but not a file of its own.
    status.characterDevice = type == FILE_TYPE_CHAR;
    status.fifo = type == FILE_TYPE_PIPE;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (type != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info)) return false;
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  status.modified = secondsOfFileTime(info.ftLastWriteTime);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                              info.ftLastWriteTime.dwLowDateTime;
  status.modifiedNanoseconds = static_cast<std::int64_t>(ticks % kTicksPerSecond) * 100;
  // The change time moves with every write, rename and change of
  // attributes; where it cannot be had, the last write stands in for it.
  FILE_BASIC_INFO basic{};
  std::uint64_t changeTicks = ticks;
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    changeTicks = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
  status.changed = static_cast<std::int64_t>(changeTicks / kTicksPerSecond);
  status.changedNanoseconds = static_cast<std::int64_t>(changeTicks % kTicksPerSecond) * 100;
  status.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.symbolicLink = itself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && redirects(h);
  if (status.symbolicLink) status.directory = false;
  status.regular = !status.directory && !status.symbolicLink;
  status.links = info.nNumberOfLinks;
  const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.identity = FileIdentity(steadySerial(info.dwVolumeSerialNumber, index), index);
  return true;
}

bool isDeviceOrStreamName(const std::wstring& name) {
  if (name.find(L':') != std::wstring::npos) return true;
  const std::wstring base = deviceBaseOf(name);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (base == device) return true;
  // COM and LPT with a digit, the superscript ones included.
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
    const wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
  }
  return false;
}

DWORD notAFileNameError(const std::wstring& name) {
  return name.find(L':') == std::wstring::npos ? kErrorDeviceName : ERROR_INVALID_NAME;
}

RenameResult renameWideNoReplace(const std::wstring& from, const std::wstring& to) {
  // A move onto another name of the same file (a second link, or the same
  // name in other letter case) succeeds without an error: that name is
  // taken all the same.
  FileStatus source, target;
  if (pathStatus(from, true, source) && pathStatus(to, true, target) && source.identity == target.identity)
    return RenameResult::targetExists;
  // Without MOVEFILE_REPLACE_EXISTING an existing target is an error; without
  // MOVEFILE_COPY_ALLOWED the move never becomes a copy to another volume.
  if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return RenameResult::done;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return RenameResult::targetExists;
  // Refused for a target that is there and in use: it exists all the same.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
    if (pathStatus(to, true, target)) return RenameResult::targetExists;
    ::SetLastError(error);
  }
  return RenameResult::failed;
}

}  // namespace detail

bool fileStatus(const std::string& path, FileStatus& status) { return pathStatus(widePathOf(path), false, status); }

bool linkStatus(const std::string& path, FileStatus& status) { return pathStatus(widePathOf(path), true, status); }

RenameResult renameNoReplace(const std::string& from, const std::string& to) {
  return detail::renameWideNoReplace(widePathOf(from), widePathOf(to));
}

FileIdentity standardOutputIdentity() {
  FileStatus status;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !detail::handleStatus(out, false, status)) return {};
  return status.identity;
}

FileIdentity standardInputIdentity() {
  FileStatus status;
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !detail::handleStatus(in, false, status)) return {};
  return status.identity;
}

std::string untrustedFileReason(const FileStatus&) { return {}; }

}  // namespace qeb
