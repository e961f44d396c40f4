/*
 * Opens the directory that holds a path's last element and then works on names in it through that
 * one descriptor, so the calls stay in the same directory even when its path is renamed or
 * replaced meanwhile. holding records the directory's text and identity, and holdingAgain compares
 * both to decide whether a held handle still serves. A Directory owns its descriptor: a move hands
 * it over, duplicate makes a second one, the destructor closes it. A failed opening leaves its
 * reason in openError_; rename, remove and sync leave theirs in error_.
 */
#include "platform/directory.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/detail.hpp"

namespace qeb {

namespace {

int openAt(int dir, const std::string& name, int flags) {
  int fd;
  do {
    // O_CLOEXEC belongs in the open itself: set afterwards, a program started by another thread in
    // between could inherit the descriptor. O_NOCTTY keeps a terminal opened by name from becoming
    // the controlling one.
    fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

namespace {

// The directory text of the path and its last element; false when the
// path ends in a separator.
bool placeOf(const std::string& path, std::string& where, std::string& name) {
  // The separator stays with the directory: "out/a.txt" gives "out/" and "a.txt", "/a" gives "/"
  // and "a", a bare "a.txt" gives "." and "a.txt".
  const std::size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  // An empty path ends here as well; name has then been overwritten but where has not.
  if (name.empty()) return false;
  where = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  return true;
}

}  // namespace

Directory Directory::holding(const std::string& path, std::string& name) {
  Directory dir;
  std::string where;
  if (!placeOf(path, where, name)) {
    // A path that ends in a separator names no file in the directory.
    dir.openError_ = ENOENT;
    return dir;
  }
  dir.handle_ = openAt(AT_FDCWD, where, O_RDONLY | O_DIRECTORY);
  // A directory we may enter and write but not list still takes outputs;
  // only its flush is then out of reach: the kernel flushes a directory
  // only through a handle opened for reading, which needs read access
  // however it is reopened.
  if (dir.handle_ < 0 && errno == EACCES) {
    dir.handle_ = openAt(AT_FDCWD, where, O_PATH | O_DIRECTORY);
    dir.readable_ = false;
  }
  // errno is that of the last open tried, so of the O_PATH one when the first was refused.
  if (!dir.isOpen()) dir.openError_ = errno;
  FileStatus status;
  // If the status cannot be read the handle still serves, but where_ stays empty, so holdingAgain
  // will not reuse it.
  if (dir.isOpen() && detail::descriptorStatus(detail::descriptorOf(dir.handle_), status)) {
    dir.where_ = std::move(where);
    dir.identity_ = status.identity;
  }
  return dir;
}

// Equal text is not enough, as another directory may have taken that path since: the path is
// looked up again and its identity compared. Either way held ends up without a descriptor.
Directory Directory::holdingAgain(const std::string& path, std::string& name, Directory& held) {
  FileStatus now;
  if (held.holdsPlaceOf(path, name) && held.identity_.known() && fileStatus(held.where_, now) &&
      now.identity == held.identity_)
    return std::move(held);
  // Closes the old descriptor before the new open, so the two are not needed at once.
  held = Directory();
  return holding(path, name);
}

// Compares text only: "./out/a" does not match a held "out/", which costs holdingAgain a fresh
// open and nothing more. name may be changed even when the answer is false.
bool Directory::holdsPlaceOf(const std::string& path, std::string& name) const {
  std::string where;
  return isOpen() && !where_.empty() && placeOf(path, where, name) && where == where_;
}

Directory::~Directory() {
  if (isOpen()) ::close(detail::descriptorOf(handle_));
}

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      where_(std::move(other.where_)),
      identity_(std::exchange(other.identity_, FileIdentity())),
      readable_(std::exchange(other.readable_, true)),
      openError_(std::exchange(other.openError_, 0)),
      error_(std::exchange(other.error_, 0)) {
  other.where_.clear();
}

Directory& Directory::operator=(Directory&& other) noexcept {
  // Assigning to itself would otherwise close the descriptor and keep its number.
  if (this != &other) {
    if (isOpen()) ::close(detail::descriptorOf(handle_));
    handle_ = std::exchange(other.handle_, kNoHandle);
    where_ = std::move(other.where_);
    other.where_.clear();
    identity_ = std::exchange(other.identity_, FileIdentity());
    readable_ = std::exchange(other.readable_, true);
    openError_ = std::exchange(other.openError_, 0);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

Directory Directory::duplicate() const {
  Directory copy;
  if (!isOpen()) {
    copy.openError_ = EBADF;
    return copy;
  }
  copy.handle_ = ::fcntl(detail::descriptorOf(handle_), F_DUPFD_CLOEXEC, 0);
  if (!copy.isOpen()) {
    copy.openError_ = errno;
    return copy;
  }
  copy.where_ = where_;
  copy.identity_ = identity_;
  // A duplicate of an O_PATH descriptor is O_PATH too, so the copy cannot be flushed either.
  copy.readable_ = readable_;
  return copy;
}

// Asks the system about both descriptors instead of comparing identity_, which holding leaves
// unset when its status call fails.
bool Directory::sameAs(const Directory& other) const {
  FileStatus a, b;
  return isOpen() && other.isOpen() && detail::descriptorStatus(detail::descriptorOf(handle_), a) &&
         detail::descriptorStatus(detail::descriptorOf(other.handle_), b) && a.identity == b.identity;
}

bool Directory::status(const std::string& name, FileStatus& status) const {
  struct stat st {};
  // Flag 0 follows a symbolic link, so one that leads nowhere gives false here, while linkStatus
  // describes the link itself.
  if (!isOpen() || ::fstatat(detail::descriptorOf(handle_), name.c_str(), &st, 0) != 0) return false;
  detail::fillStatus(st, status);
  return true;
}

bool Directory::linkStatus(const std::string& name, FileStatus& status) const {
  struct stat st {};
  if (!isOpen() || ::fstatat(detail::descriptorOf(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  detail::fillStatus(st, status);
  return true;
}

RenameResult Directory::renameNoReplace(const std::string& from, const std::string& to) const {
  if (!isOpen()) {
    error_ = EBADF;
    return RenameResult::failed;
  }
  const int fd = detail::descriptorOf(handle_);
  const RenameResult result = detail::renameAtNoReplace(fd, from.c_str(), fd, to.c_str());
  // targetExists sets error_ too; renameAtNoReplace leaves errno at the reason for its result.
  if (result != RenameResult::done) error_ = errno;
  return result;
}

bool Directory::remove(const std::string& name) const {
  if (isOpen() && ::unlinkat(detail::descriptorOf(handle_), name.c_str(), 0) == 0) return true;
  error_ = isOpen() ? errno : EBADF;
  return false;
}

bool Directory::sync() const {
  if (!isOpen()) {
    error_ = EBADF;
    return false;
  }
  // fsync on an O_PATH descriptor would report EBADF; EACCES names the refusal holding met.
  if (!readable_) {
    error_ = EACCES;
    return false;
  }
  int rc;
  do {
    rc = ::fsync(detail::descriptorOf(handle_));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) error_ = errno;
  return rc == 0;
}

File Directory::notOpened(int error) {
  File none;
  none.openErrno_ = error;
  return none;
}

File Directory::openToRead(const std::string& name, bool waitForWriter) const {
  if (!isOpen()) return notOpened(EBADF);
  // Without O_NONBLOCK, opening a FIFO waits until some process opens it for writing.
  int fd = openAt(detail::descriptorOf(handle_), name, O_RDONLY | (waitForWriter ? 0 : O_NONBLOCK));
  if (fd < 0) return notOpened(errno);
  // Reads wait for data as usual once the file is open (no other flag that
  // F_SETFL changes was asked for).
  if (!waitForWriter && ::fcntl(fd, F_SETFL, 0) != 0) {
    // close may change errno, so the reason is kept first.
    const int error = errno;
    ::close(fd);
    return notOpened(error);
  }
  return File(fd);
}

File Directory::openToWriteInPlace(const std::string& name) const {
  if (!isOpen()) return notOpened(EBADF);
  // Neither O_CREAT nor O_TRUNC: the file must exist, and its bytes stay until written over.
  int fd = openAt(detail::descriptorOf(handle_), name, O_WRONLY);
  return fd < 0 ? notOpened(errno) : File(fd);
}

File Directory::openToOverwrite(const std::string& name, bool& refusedLink) const {
  refusedLink = false;
  if (!isOpen()) return notOpened(EBADF);
  // O_NOFOLLOW makes a symbolic link as the last element fail with ELOOP, which sets refusedLink.
  // O_NONBLOCK makes a FIFO without a reader fail at once instead of waiting; it is cleared again
  // after the open.
  int fd = openAt(detail::descriptorOf(handle_), name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    refusedLink = errno == ELOOP;
    return notOpened(errno);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd);
}

}  // namespace qeb
