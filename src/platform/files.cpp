/*
 * File operations by path on Linux: status, removal, modification time, and a rename that refuses
 * an existing target. The status calls share one conversion from the system's structure. Failures
 * come back as results, with the reason left in errno, so lastErrorText must be asked before
 * another call changes it.
 */
#include "platform/files.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace qeb {

namespace {

void fillStatus(const struct stat& st, FileStatus& status) {
  status.size = st.st_size;
  status.modified = st.st_mtim.tv_sec;
  status.regular = S_ISREG(st.st_mode);
  status.directory = S_ISDIR(st.st_mode);
  status.symbolicLink = S_ISLNK(st.st_mode);
  status.links = st.st_nlink;
  status.device = st.st_dev;
  status.inode = st.st_ino;
}

}  // namespace

namespace detail {

bool descriptorStatus(int fd, FileStatus& status) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  fillStatus(st, status);
  return true;
}

}  // namespace detail

bool fileStatus(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  fillStatus(st, status);
  return true;
}

bool linkStatus(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  fillStatus(st, status);
  return true;
}

RenameResult renameNoReplace(const std::string& from, const std::string& to) {
  // The kernel tests for the target and renames in one step, so no file can appear in between and
  // be overwritten.
  long rc = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                      static_cast<unsigned>(RENAME_NOREPLACE));
  if (rc == 0) return RenameResult::done;
  if (errno == EEXIST) return RenameResult::targetExists;
  // These three errors say the operation is not supported here; with others the link below is not
  // tried.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return RenameResult::failed;
  // The file system cannot rename without replacing: a hard link fails on an
  // existing target just the same, and then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0)
    return errno == EEXIST ? RenameResult::targetExists : RenameResult::failed;
  // Both names lead to the file at this point. If the old one cannot go, the new one is withdrawn,
  // and errno is saved since that second unlink may overwrite it.
  if (::unlink(from.c_str()) != 0) {
    int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return RenameResult::failed;
  }
  return RenameResult::done;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool setModificationTime(const std::string& path, std::int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; the seconds beside it are then ignored.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Inode numbers are unique only within one device, so both must match. False also when either
// status cannot be read.
bool sameFileIdentity(const std::string& a, const std::string& b) {
  FileStatus sa, sb;
  if (!fileStatus(a, sa) || !fileStatus(b, sb)) return false;
  return sa.device == sb.device && sa.inode == sb.inode;
}

std::string lastErrorText() { return ::strerror(errno); }

}  // namespace qeb
