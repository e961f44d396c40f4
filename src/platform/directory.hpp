#pragma once
// A directory held open for the work on one file: every name of that work
// (the output, its backups, a set-aside input, temporaries) is looked up
// and changed relative to this handle, so that a directory of the path
// swapped during the run cannot redirect any of them.
#include <string>

#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/system_handle.hpp"

namespace qeb {

namespace detail {
struct DirectoryAccess;  // the platform's own way to the handle
}

class Directory {
 public:
  Directory() = default;
  // Opens the directory that holds the last element of `path` (the current
  // directory when the path names none) and gives that element in `name`.
  // Not open when the directory cannot be opened or the path ends in a
  // separator.
  static Directory holding(const std::string& path, std::string& name);
  // The same, but `held` is taken over instead of a new handle when it
  // holds that directory already: it was opened for the same directory
  // text, and that text still leads to the directory held (one renamed or
  // replaced meanwhile is opened anew, and `held` closed). The run's files
  // in one directory then cost one look each, not an open and a close.
  static Directory holdingAgain(const std::string& path, std::string& name, Directory& held);
  // Whether `path` names an element of this directory by the same
  // directory text it was opened for; `name` then gets that element.
  bool holdsPlaceOf(const std::string& path, std::string& name) const;
  ~Directory();
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  bool isOpen() const { return handle_ != kNoHandle; }
  // The system's error code of a holding that found no directory.
  int openError() const { return openError_; }
  // The system's error code of the last rename, removal or flush of this
  // handle that failed, for messages.
  int error() const { return error_; }
  // The directory held, as it was when opened by its path (unknown where
  // that is not kept).
  const FileIdentity& identity() const { return identity_; }
  // A second handle on the same directory, for work that outlives this
  // one's; not open when the system gives none (its openError tells why).
  Directory duplicate() const;
  // The same directory as the other handle's.
  bool sameAs(const Directory& other) const;

  // The status of what the name leads to (links followed), or of the name
  // itself. False when there is nothing (or no access).
  bool status(const std::string& name, FileStatus& status) const;
  bool linkStatus(const std::string& name, FileStatus& status) const;

  RenameResult renameNoReplace(const std::string& from, const std::string& to) const;
  // Removes the name only: a symbolic link goes, never what it leads to.
  bool remove(const std::string& name) const;
  // The directory's entries reach the storage device. A directory this
  // process may not read cannot be flushed (EACCES): what depends on the
  // flush must then not be done.
  bool sync() const;

  // The opens below fill the file's openError when they fail.
  // An existing file for reading, links followed. Without waitForWriter a
  // FIFO that nobody writes to does not hold up the open.
  File openToRead(const std::string& name, bool waitForWriter) const;
  // An existing file for writing where it is (a device, a FIFO): links
  // followed, nothing created or cut.
  File openToWriteInPlace(const std::string& name) const;
  // The name's own file for overwriting: never through a symbolic link,
  // never held up by a FIFO, nothing created or cut. `refusedLink` tells
  // that the name is a symbolic link.
  File openToOverwrite(const std::string& name, bool& refusedLink) const;

 private:
  friend class NewFile;
  friend struct detail::DirectoryAccess;
  static File notOpened(int error);
  // Windows' steps whose error the public call keeps.
  static Directory openHolding(const std::string& path, std::string& name);
  bool removeName(const std::string& name) const;
  SystemHandle handle_ = kNoHandle;
  std::string where_;      // the directory text it was opened for
  FileIdentity identity_;  // the directory it is
  bool readable_ = true;   // false: a handle for names only, which no flush takes
  int openError_ = 0;
  mutable int error_ = 0;
};

}  // namespace qeb
