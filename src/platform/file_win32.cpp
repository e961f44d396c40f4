#include "platform/file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/wide_win32.hpp"

// The open file is a Windows handle held in the C runtime's table of
// descriptors, so that File keeps one small integer on every system.
namespace qeb {

namespace {

// Others may read, write, rename and delete the file meanwhile, as they may
// on other systems; deleting is what an interruption does to the output.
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
    // Writes land at the end whatever the position.
    case OpenMode::append: return {FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_EXISTING};
    case OpenMode::create: return {GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_ALWAYS};
    case OpenMode::update: return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

File::File(const std::string& path, OpenMode mode) {
  const OpenRequest request = requestOf(mode);
  HANDLE h = ::CreateFileW(detail::widePathOf(path).c_str(), request.access, kShareAll, nullptr,
                           request.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    openErrno_ = static_cast<int>(::GetLastError());
    return;
  }
  // A name like NUL, CON or COM1 (with any extension, in any folder) is a
  // device, not a file: what is written there would be lost while the
  // run reports success, and the source may be deleted after it.
  if (mode != OpenMode::read && ::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    openErrno_ = static_cast<int>(ERROR_INVALID_NAME);
    return;
  }
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd_ < 0) {
    openErrno_ = static_cast<int>(ERROR_TOO_MANY_OPEN_FILES);
    ::CloseHandle(h);
  }
}

File::~File() { close(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), openErrno_(other.openErrno_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    openErrno_ = other.openErrno_;
  }
  return *this;
}

ReadResult File::read(std::span<std::uint8_t> buffer) {
  ReadResult result;
  if (fd_ < 0) {
    result.error = true;
    return result;
  }
  while (result.count < buffer.size()) {
    const auto want = static_cast<DWORD>(std::min(buffer.size() - result.count, kMaxTransfer));
    DWORD got = 0;
    if (!::ReadFile(handleOf(fd_), buffer.data() + result.count, want, &got, nullptr)) {
      // The writing end of a pipe closed: the end of the input.
      if (::GetLastError() != ERROR_BROKEN_PIPE) result.error = true;
      break;
    }
    if (got == 0) break;
    result.count += got;
  }
  return result;
}

std::size_t File::write(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return 0;
  std::size_t done = 0;
  while (done < data.size()) {
    const auto want = static_cast<DWORD>(std::min(data.size() - done, kMaxTransfer));
    DWORD put = 0;
    if (!::WriteFile(handleOf(fd_), data.data() + done, want, &put, nullptr) || put == 0) break;
    done += put;
  }
  return done;
}

bool File::seekTo(std::int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return fd_ >= 0 && offset >= 0 && ::SetFilePointerEx(handleOf(fd_), to, nullptr, FILE_BEGIN) != 0;
}

std::int64_t File::seekToEnd() {
  if (fd_ < 0) return -1;
  LARGE_INTEGER none, at;
  none.QuadPart = 0;
  if (!::SetFilePointerEx(handleOf(fd_), none, &at, FILE_END)) return -1;
  return at.QuadPart;
}

bool File::status(FileStatus& status) const {
  return fd_ >= 0 && detail::descriptorStatus(fd_, status);
}

bool File::sync() { return fd_ >= 0 && ::FlushFileBuffers(handleOf(fd_)) != 0; }

bool File::close() {
  if (fd_ < 0) return true;
  // Closes the handle as well.
  return ::_close(std::exchange(fd_, -1)) == 0;
}

}  // namespace qeb
