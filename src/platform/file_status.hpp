#pragma once
// File-system operations on whole files by name: status, identity, the
// rename that never replaces. Work on one file's outputs goes through a
// Directory handle instead (platform/directory.hpp).
#include <cstdint>
#include <string>

namespace qeb {

// Which file a name or an open file leads to, whatever the name: equal for
// two names of one file. An unknown identity equals nothing, itself
// included.
class FileIdentity {
 public:
  FileIdentity() = default;
  FileIdentity(std::uint64_t volume, std::uint64_t index) : volume_(volume), index_(index), known_(true) {}
  bool known() const { return known_; }
  bool operator==(const FileIdentity& other) const {
    return known_ && other.known_ && volume_ == other.volume_ && index_ == other.index_;
  }

 private:
  std::uint64_t volume_ = 0;
  std::uint64_t index_ = 0;
  bool known_ = false;
};

struct FileStatus {
  std::int64_t size = 0;
  std::int64_t modified = 0;             // seconds since 1970-01-01 00:00:00 UTC
  std::int64_t modifiedNanoseconds = 0;  // within that second
  // The last change of the file's data or status (a write, a rename, a
  // new owner, a time set by hand): what no program can set back. Only
  // ever compared, never shown.
  std::int64_t changed = 0;
  std::int64_t changedNanoseconds = 0;
  bool regular = false;
  bool directory = false;
  bool symbolicLink = false;     // only from a status that does not follow links
  bool characterDevice = false;  // a terminal, /dev/null, ...
  bool fifo = false;             // a named or unnamed pipe
  bool blockDevice = false;      // a disk or a partition as a whole
  std::uint64_t links = 0;       // the number of names the file has
  FileIdentity identity;
  // Read permissions for owner, group and others (0777 at most), and the
  // owner and group, as NewFile::takeAccessOf carries them over.
  unsigned permissions = 0;
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
};

// False when the path's status cannot be read (no such file, no access).
// A symbolic link is followed.
bool fileStatus(const std::string& path, FileStatus& status);

// The same for the path itself: a symbolic link is not followed.
bool linkStatus(const std::string& path, FileStatus& status);

enum class RenameResult { done, targetExists, failed };

// Renames `from` to `to` but never replaces an existing `to`.
RenameResult renameNoReplace(const std::string& from, const std::string& to);

// The file that standard output leads to; unknown when it is closed.
FileIdentity standardOutputIdentity();

// The same for standard input.
FileIdentity standardInputIdentity();

// Why a file that sets how the run works (a configuration) cannot be
// trusted, or empty when it can: another user may write it (it is group
// or world writable), or it belongs to neither this user nor the
// administrator. On Windows, whose access lists are not looked at, empty.
std::string untrustedFileReason(const FileStatus& status);

}  // namespace qeb
