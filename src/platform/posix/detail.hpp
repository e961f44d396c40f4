#pragma once
// What the POSIX files, directories and signal handlers share. Only the
// platform includes this.
#include <sys/stat.h>

#include "platform/directory.hpp"
#include "platform/file_status.hpp"
#include "platform/system_handle.hpp"

namespace qeb::detail {

// The descriptor a SystemHandle holds on POSIX.
inline int descriptorOf(SystemHandle handle) { return static_cast<int>(handle); }

struct DirectoryAccess {
  static int descriptor(const Directory& directory) { return descriptorOf(directory.handle_); }
};

void fillStatus(const struct stat& st, FileStatus& status);

// The status of an open descriptor.
bool descriptorStatus(int fd, FileStatus& status);

// Renames within directories without replacing the target: renameat2 with
// RENAME_NOREPLACE, or where the file system lacks it a link and an unlink
// (a link never replaces either).
RenameResult renameAtNoReplace(int fromDir, const char* from, int toDir, const char* to);

// A name in a directory that a signal must remove (the temporary name of
// a new file), or none. The handler unlinks it before the process ends.
// Each new file in the making has its own, under its own directory
// handle: several files of a run may be in the making at once.
void guardTemporaryName(int directoryFd, const char* name);
void releaseTemporaryName(int directoryFd);

}  // namespace qeb::detail
