/*
 * Lists one directory with the kind of each entry, and creates a chain of directories below a
 * base. Both work relative to an open directory descriptor, so renaming a parent path midway
 * doesn't redirect them. Links are reported as links, and followed only for the base or where the
 * caller asks.
 */
#include "platform/tree_walk.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/detail.hpp"

namespace qeb {

namespace {

int openDirectoryAt(int at, const char* name, bool followLink) {
  int fd;
  do {
    // O_DIRECTORY refuses anything else, such as a FIFO, instead of opening it.
    fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

EntryKind kindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  if (S_ISDIR(st.st_mode)) return EntryKind::directory;
  if (S_ISREG(st.st_mode)) return EntryKind::regular;
  return EntryKind::special;
}

}  // namespace

DirectoryListing listDirectory(const std::string& path, bool followLink) {
  DirectoryListing listing;
  const int fd = openDirectoryAt(AT_FDCWD, path.c_str(), followLink);
  if (fd < 0) {
    listing.error = errno;
    return listing;
  }
  FileStatus status;
  if (detail::descriptorStatus(fd, status)) listing.identity = status.identity;
  // The stream owns the descriptor from here on.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    listing.error = errno;
    ::close(fd);
    return listing;
  }
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart. After a failure the entries read so far stay in the listing beside the error.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      listing.error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    DirectoryEntry found{name, EntryKind::special};
    // Gone since it was listed: nothing to treat.
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    found.kind = kindOf(st);
    listing.entries.push_back(std::move(found));
  }
  ::closedir(dir);
  return listing;
}

bool makeDirectoriesBelow(const std::string& base, const std::string& relative, int& error) {
  int at = openDirectoryAt(AT_FDCWD, base.c_str(), true);
  if (at < 0) {
    error = errno;
    return false;
  }
  std::size_t start = 0;
  // Goes down one part at a time, holding a single descriptor. Empty parts are skipped, so "a//b/"
  // makes a, then b inside it.
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    // EEXIST is let through, since the open below decides whether what stands there is a
    // directory.
    if (::mkdirat(at, part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = errno;
      ::close(at);
      return false;
    }
    // Opened without following: a link standing under the name is refused.
    const int next = openDirectoryAt(at, part.c_str(), false);
    // Taken before close, which may change errno.
    error = errno;
    ::close(at);
    if (next < 0) return false;
    at = next;
  }
  ::close(at);
  return true;
}

}  // namespace qeb
