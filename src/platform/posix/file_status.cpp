/*
 * Turns the system's answer about a path, a link itself or an open descriptor into a FileStatus,
 * through one shared conversion. It also holds the rename that leaves an existing target alone,
 * which serves plain paths and names under directory handles alike. The status calls return false
 * on failure, leaving the caller's FileStatus as it was and the reason in errno.
 */
#include "platform/file_status.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "platform/posix/detail.hpp"

#ifndef RENAME_NOREPLACE
// Goes straight to the kernel through syscall, so it has to equal the kernel's own flag value.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace qeb {

namespace detail {

void fillStatus(const struct stat& st, FileStatus& status) {
  status.size = st.st_size;
  status.modified = st.st_mtim.tv_sec;
  status.modifiedNanoseconds = st.st_mtim.tv_nsec;
  status.changed = st.st_ctim.tv_sec;
  status.changedNanoseconds = st.st_ctim.tv_nsec;
  status.regular = S_ISREG(st.st_mode);
  status.directory = S_ISDIR(st.st_mode);
  status.symbolicLink = S_ISLNK(st.st_mode);
  status.characterDevice = S_ISCHR(st.st_mode);
  status.fifo = S_ISFIFO(st.st_mode);
  status.blockDevice = S_ISBLK(st.st_mode);
  status.links = st.st_nlink;
  // Inode numbers repeat across file systems; only together with the device do they tell files
  // apart.
  status.identity = FileIdentity(st.st_dev, st.st_ino);
  // Drops the file type and the set-id and sticky bits: mode 0104755 becomes 0755.
  status.permissions = st.st_mode & 0777u;
  status.owner = st.st_uid;
  status.group = st.st_gid;
}

bool descriptorStatus(int fd, FileStatus& status) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  fillStatus(st, status);
  return true;
}

RenameResult renameAtNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  long rc = ::syscall(SYS_renameat2, fromDir, from, toDir, to, static_cast<unsigned>(RENAME_NOREPLACE));
  if (rc == 0) return RenameResult::done;
  if (errno == EEXIST) return RenameResult::targetExists;
  // These errors can mean that the call or its flag is unsupported. With any other the rename
  // itself was refused, and the fallback is not tried.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return RenameResult::failed;
  // The file system cannot rename without replacing: a hard link fails on an
  // existing target just the same, and then the old name goes.
  if (::linkat(fromDir, from, toDir, to, 0) != 0)
    return errno == EEXIST ? RenameResult::targetExists : RenameResult::failed;
  // Both names lead to the file at this point. If the old one cannot go, the new one is taken
  // back, and errno keeps the first failure, not that of the clean-up.
  if (::unlinkat(fromDir, from, 0) != 0) {
    int saved = errno;
    ::unlinkat(toDir, to, 0);
    errno = saved;
    return RenameResult::failed;
  }
  return RenameResult::done;
}

}  // namespace detail

bool fileStatus(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  detail::fillStatus(st, status);
  return true;
}

bool linkStatus(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  detail::fillStatus(st, status);
  return true;
}

RenameResult renameNoReplace(const std::string& from, const std::string& to) {
  return detail::renameAtNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

// With output redirected to a file this is that file's identity, so it can be compared with a
// named file's. A closed descriptor gives a default FileIdentity.
FileIdentity standardOutputIdentity() {
  FileStatus status;
  if (!detail::descriptorStatus(STDOUT_FILENO, status)) return {};
  return status.identity;
}

FileIdentity standardInputIdentity() {
  FileStatus status;
  if (!detail::descriptorStatus(STDIN_FILENO, status)) return {};
  return status.identity;
}

std::string untrustedFileReason(const FileStatus& status) {
  // 0022 covers the write bits of group and others. 0664 leaves 0020 and names the group; 0666
  // leaves 0022 and names every user, the wider case; 0644 leaves 0 and goes on to the owner.
  if ((status.permissions & 0022u) != 0)
    return (status.permissions & 0002u) != 0 ? "every user may write it" : "its group may write it";
  // Root may own the file too, since it can write any file whatever the permission bits say.
  if (status.owner != ::geteuid() && status.owner != 0) return "it belongs to another user";
  return {};
}

}  // namespace qeb
