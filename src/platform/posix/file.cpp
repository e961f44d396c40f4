#include "platform/file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sendfile.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/posix/detail.hpp"

namespace qeb {

namespace {

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read: return O_RDONLY;
    case OpenMode::create: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::update: return O_RDWR;
    case OpenMode::readNoWait:
    case OpenMode::readStream: return O_RDONLY | O_NONBLOCK | O_NOCTTY;
  }
  return O_RDONLY;
}

// Gives the system `total` bytes, `step(done)` writing what is left from
// `done` on, until all are taken, nothing more is, or a write fails (an
// interrupted one is tried again); `error` gets the system's reason.
template <typename Step>
std::size_t writeWhole(std::size_t total, int& error, Step step) {
  std::size_t done = 0;
  while (done < total) {
    const ssize_t n = step(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

File::File(const std::string& path, OpenMode mode) {
  do {
    handle_ = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, 0666);
  } while (handle_ < 0 && errno == EINTR);
  if (!isOpen()) {
    openErrno_ = errno;
    return;
  }
  // Only the open was not to wait: reads of what it opened wait as usual.
  if (mode == OpenMode::readNoWait) {
    const int fd = detail::descriptorOf(handle_);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      // A read that would not wait could end the file early.
      openErrno_ = errno;
      close();
    }
  }
}

File File::standardOutput() {
  File out(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
  if (!out.isOpen()) out.openErrno_ = errno;
  return out;
}

File File::standardInput() { return File(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)); }

File File::scratch(const std::string& directory) {
  int fd = -1;
#if defined(O_TMPFILE)
  do {
    fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
#endif
  if (fd < 0) {
    // Where the file system gives no unnamed files: a fresh name of our
    // own, gone again at once.
    std::string name = directory + "/.qeb-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0 && ::unlink(name.c_str()) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) return File(fd);
  File none;
  none.openErrno_ = errno;
  return none;
}

ReadResult File::read(std::span<std::uint8_t> buffer) {
  ReadResult result;
  if (!isOpen()) {
    result.error = true;
    result.errorCode = EBADF;
    return result;
  }
  const int fd = detail::descriptorOf(handle_);
  while (result.count < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + result.count, buffer.size() - result.count);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Only a pipe whose writer is still there says so: its data or its
      // end comes, and poll wakes for either.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      result.error = true;
      result.errorCode = errno;
      break;
    }
    if (n == 0) break;
    result.count += static_cast<std::size_t>(n);
  }
  return result;
}

bool File::isTerminal() const { return isOpen() && ::isatty(detail::descriptorOf(handle_)) == 1; }

std::size_t File::write(std::span<const std::uint8_t> data) {
  if (!isOpen()) return 0;
  const int fd = detail::descriptorOf(handle_);
  return writeWhole(data.size(), failure_,
                    [&](std::size_t done) { return ::write(fd, data.data() + done, data.size() - done); });
}

std::size_t File::writeGathered(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  if (!isOpen()) return 0;
  const int fd = detail::descriptorOf(handle_);
  return writeWhole(first.size() + second.size(), failure_, [&](std::size_t done) {
    // What is left of each part after a short write.
    struct iovec parts[2];
    int count = 0;
    if (done < first.size()) parts[count++] = {const_cast<std::uint8_t*>(first.data()) + done, first.size() - done};
    const std::size_t inSecond = done < first.size() ? 0 : done - first.size();
    if (inSecond < second.size())
      parts[count++] = {const_cast<std::uint8_t*>(second.data()) + inSecond, second.size() - inSecond};
    return ::writev(fd, parts, count);
  });
}

std::size_t File::writeAt(std::int64_t offset, std::span<const std::uint8_t> data) {
  if (!isOpen()) return 0;
  const int fd = detail::descriptorOf(handle_);
  return writeWhole(data.size(), failure_, [&](std::size_t done) {
    return ::pwrite(fd, data.data() + done, data.size() - done,
                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

std::int64_t File::copyInto(File& out, std::int64_t length, std::span<std::uint8_t> buffer) {
  if (!isOpen() || !out.isOpen()) return 0;
  std::int64_t done = 0;
#if defined(__linux__)
  // The system moves the pages of a file into the other file itself, a
  // pipe's too, without a copy through this process's memory.
  const int from = detail::descriptorOf(handle_);
  const int to = detail::descriptorOf(out.handle_);
  constexpr std::int64_t kMostAtOnce = 1 << 30;
  while (done < length) {
    const ssize_t n = ::sendfile(to, from, nullptr, static_cast<std::size_t>(std::min(length - done, kMostAtOnce)));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Files the system cannot move between go through the buffer.
      if (done == 0 && (errno == EINVAL || errno == ENOSYS)) break;
      out.failure_ = errno;
      return done;
    }
    if (n == 0) return done;  // this file ended early
    done += n;
  }
  if (done == length) return done;
#endif
  return done + copyThrough(out, length - done, buffer);
}

void File::widenPipe(std::size_t bytes) {
#if defined(__linux__)
  if (!isOpen()) return;
  const int fd = detail::descriptorOf(handle_);
  // Anything but a pipe answers with an error, which changes nothing.
  const int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now < 0) return;
  // The system gives pipes a power of two of pages, up to a most it may
  // set: the first size from the one that holds `bytes` down that it takes.
  std::size_t size = static_cast<std::size_t>(now);
  while (size < bytes && size <= (std::size_t{1} << 30)) size *= 2;
  for (; size > static_cast<std::size_t>(now); size /= 2)
    if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) return;
#else
  (void)bytes;
#endif
}

bool File::seekTo(std::int64_t offset) {
  return isOpen() && ::lseek(detail::descriptorOf(handle_), static_cast<off_t>(offset), SEEK_SET) == offset;
}

std::int64_t File::seekToEnd() {
  if (!isOpen()) return -1;
  return ::lseek(detail::descriptorOf(handle_), 0, SEEK_END);
}

std::int64_t File::writePosition() const {
  if (!isOpen()) return -1;
  const int fd = detail::descriptorOf(handle_);
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return ::lseek(fd, 0, SEEK_CUR);
}

bool File::cutTo(std::int64_t size) {
  if (!isOpen()) return false;
  int result;
  do {
    result = ::ftruncate(detail::descriptorOf(handle_), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  failure_ = errno;
  return false;
}

bool File::status(FileStatus& status) const {
  if (isOpen() && detail::descriptorStatus(detail::descriptorOf(handle_), status)) return true;
  statusError_ = isOpen() ? errno : EBADF;
  return false;
}

bool File::sync() {
  if (!isOpen()) return false;
  if (::fsync(detail::descriptorOf(handle_)) == 0) return true;
  failure_ = errno;
  return false;
}

void File::startWriteBack(std::int64_t offset, std::int64_t length) {
#if defined(__linux__)
  // A pipe or a device answers with an error, which changes nothing.
  if (isOpen()) ::sync_file_range(detail::descriptorOf(handle_), offset, length, SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)length;
#endif
}

bool File::setModificationTime(std::int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  if (isOpen() && ::futimens(detail::descriptorOf(handle_), times) == 0) return true;
  failure_ = isOpen() ? errno : EBADF;
  return false;
}

bool File::close() {
  if (!isOpen()) return true;
  int fd = detail::descriptorOf(std::exchange(handle_, kNoHandle));
  // Linux releases the descriptor even when close reports EINTR.
  return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace qeb
