#pragma once
// File-system operations on whole files: status, rename without replacing,
// delete, modification time, identity.
#include <cstdint>
#include <string>

namespace qeb {

struct FileStatus {
  std::int64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 00:00:00 UTC
  bool regular = false;
  bool directory = false;
  bool symbolicLink = false;  // only from linkStatus
  std::uint64_t links = 0;    // the number of names the file has
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// False when the path's status cannot be read (no such file, no access).
// A symbolic link is followed.
bool fileStatus(const std::string& path, FileStatus& status);

// The same for the path itself: a symbolic link is not followed.
bool linkStatus(const std::string& path, FileStatus& status);

enum class RenameResult { done, targetExists, failed };

// Renames `from` to `to` but never replaces an existing `to`.
RenameResult renameNoReplace(const std::string& from, const std::string& to);

bool removeFile(const std::string& path);

// Sets the modification time to the given seconds; the access time is left.
bool setModificationTime(const std::string& path, std::int64_t seconds);

// Both paths exist and are the same file (device and inode).
bool sameFileIdentity(const std::string& a, const std::string& b);

// The text of the last operating-system error, for messages.
std::string lastErrorText();

namespace detail {
// The status of an open descriptor, for File.
bool descriptorStatus(int fd, FileStatus& status);
}  // namespace detail

}  // namespace qeb
