#include "platform/file.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/win32/detail.hpp"
#include "platform/win32/wide.hpp"

namespace qeb {

namespace {

using detail::handleOf;

// Others may read, write, rename and delete the file meanwhile, as they may
// on other systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile move at most this much per call.
constexpr std::size_t kMaxTransfer = 1u << 30;

struct OpenRequest {
  DWORD access;
  DWORD disposition;
};

OpenRequest requestOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::read: return {GENERIC_READ, OPEN_EXISTING};
    case OpenMode::create: return {GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_ALWAYS};
    case OpenMode::update: return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
    case OpenMode::readNoWait:
    case OpenMode::readStream: return {GENERIC_READ, OPEN_EXISTING};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

}  // namespace

File::File(const std::string& path, OpenMode mode) {
  const OpenRequest request = requestOf(mode);
  HANDLE h = ::CreateFileW(detail::widePathOf(path).c_str(), request.access, kShareAll, nullptr, request.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    openErrno_ = static_cast<int>(::GetLastError());
    // A folder is "Access denied" to Windows; the user is told what it is.
    const DWORD attributes = ::GetFileAttributesW(detail::widePathOf(path).c_str());
    if (openErrno_ == static_cast<int>(ERROR_ACCESS_DENIED) && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      openErrno_ = static_cast<int>(detail::kErrorIsFolder);
    ::SetLastError(static_cast<DWORD>(openErrno_));
    return;
  }
  // A name like NUL, CON or COM1 (with any extension, in any folder) is a
  // device, not a file: what is written there would be lost while the
  // run reports success.
  if (mode != OpenMode::read && mode != OpenMode::readNoWait && mode != OpenMode::readStream &&
      ::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    openErrno_ = static_cast<int>(detail::kErrorDeviceName);
    ::SetLastError(static_cast<DWORD>(openErrno_));
    return;
  }
  handle_ = detail::systemHandleOf(h);
}

File File::standardOutput() {
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), out, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    File none;
    none.openErrno_ = static_cast<int>(out == nullptr ? ERROR_INVALID_HANDLE : ::GetLastError());
    return none;
  }
  return File(detail::systemHandleOf(copy));
}

File File::standardInput() {
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), in, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return File();
  return File(detail::systemHandleOf(copy));
}

File File::scratch(const std::string& directory) {
  // A fresh name in the folder, opened for nobody else and deleted by the
  // system when the handle closes, also when the process ends.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    const unsigned long long tag = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                                   ::GetTickCount64() ^ (++counter * 2654435761u);
    char name[32];
    std::snprintf(name, sizeof name, "qeb-%016llx.tmp", tag);
    std::string path = directory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    HANDLE h = ::CreateFileW(detail::widePathOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) return File(detail::systemHandleOf(h));
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  File none;
  none.openErrno_ = static_cast<int>(::GetLastError());
  return none;
}

ReadResult File::read(std::span<std::uint8_t> buffer) {
  ReadResult result;
  if (!isOpen()) {
    result.error = true;
    result.errorCode = static_cast<int>(ERROR_INVALID_HANDLE);
    return result;
  }
  while (result.count < buffer.size()) {
    const auto want = static_cast<DWORD>(std::min(buffer.size() - result.count, kMaxTransfer));
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle_), buffer.data() + result.count, want, &got, nullptr)) {
      // The writing end of a pipe closed: the end of the input.
      const DWORD error = ::GetLastError();
      if (error != ERROR_BROKEN_PIPE) {
        result.error = true;
        result.errorCode = static_cast<int>(error);
      }
      break;
    }
    if (got == 0) break;
    result.count += got;
  }
  return result;
}

bool File::isTerminal() const {
  DWORD mode = 0;
  return isOpen() && ::GetFileType(handleOf(handle_)) == FILE_TYPE_CHAR && ::GetConsoleMode(handleOf(handle_), &mode);
}

std::size_t File::write(std::span<const std::uint8_t> data) {
  if (!isOpen()) return 0;
  std::size_t done = 0;
  while (done < data.size()) {
    const auto want = static_cast<DWORD>(std::min(data.size() - done, kMaxTransfer));
    DWORD put = 0;
    if (!::WriteFile(handleOf(handle_), data.data() + done, want, &put, nullptr)) {
      failure_ = static_cast<int>(::GetLastError());
      break;
    }
    if (put == 0) break;
    done += put;
  }
  return done;
}

// Two writes: the system gathers only whole pages of unbuffered files.
std::size_t File::writeGathered(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  const std::size_t done = write(first);
  return done < first.size() ? done : done + write(second);
}

std::size_t File::writeAt(std::int64_t offset, std::span<const std::uint8_t> data) {
  if (!isOpen()) return 0;
  // The position the other writes go on from is kept.
  LARGE_INTEGER none, at;
  none.QuadPart = 0;
  if (!::SetFilePointerEx(handleOf(handle_), none, &at, FILE_CURRENT)) return 0;
  const std::size_t done = seekTo(offset) ? write(data) : 0;
  ::SetFilePointerEx(handleOf(handle_), at, nullptr, FILE_BEGIN);
  return done;
}

std::int64_t File::copyInto(File& out, std::int64_t length, std::span<std::uint8_t> buffer) {
  if (!isOpen() || !out.isOpen()) return 0;
  return copyThrough(out, length, buffer);
}

// A pipe's buffer is fixed when it is made.
void File::widenPipe(std::size_t) {}

bool File::seekTo(std::int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return isOpen() && offset >= 0 && ::SetFilePointerEx(handleOf(handle_), to, nullptr, FILE_BEGIN) != 0;
}

std::int64_t File::seekToEnd() {
  if (!isOpen()) return -1;
  LARGE_INTEGER none, at;
  none.QuadPart = 0;
  if (!::SetFilePointerEx(handleOf(handle_), none, &at, FILE_END)) return -1;
  return at.QuadPart;
}

// A handle here does not tell whether it was opened to append only, where
// writes at an offset go to the end: none is taken for one that writes at
// an offset.
std::int64_t File::writePosition() const { return -1; }

bool File::cutTo(std::int64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  if (isOpen() && ::SetFilePointerEx(handleOf(handle_), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(handleOf(handle_)))
    return true;
  failure_ = static_cast<int>(isOpen() ? ::GetLastError() : ERROR_INVALID_HANDLE);
  return false;
}

bool File::status(FileStatus& status) const {
  if (isOpen() && detail::handleStatus(handleOf(handle_), false, status)) return true;
  statusError_ = static_cast<int>(isOpen() ? ::GetLastError() : ERROR_INVALID_HANDLE);
  return false;
}

bool File::sync() {
  if (!isOpen()) return false;
  if (::FlushFileBuffers(handleOf(handle_)) != 0) return true;
  failure_ = static_cast<int>(::GetLastError());
  return false;
}

// Windows starts no writing of a range on request: the flush before
// publication does all of it.
void File::startWriteBack(std::int64_t, std::int64_t) {}

bool File::setModificationTime(std::int64_t seconds) {
  const FILETIME written = detail::fileTimeOfSeconds(seconds);
  if (isOpen() && ::SetFileTime(handleOf(handle_), nullptr, nullptr, &written) != 0) return true;
  failure_ = static_cast<int>(isOpen() ? ::GetLastError() : ERROR_INVALID_HANDLE);
  return false;
}

bool File::close() {
  if (!isOpen()) return true;
  return ::CloseHandle(handleOf(std::exchange(handle_, kNoHandle))) != 0;
}

}  // namespace qeb
