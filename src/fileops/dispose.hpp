#pragma once
// After a successful pass and the output's publication, once the output is
// on the storage device: the source kept, deleted, or overwritten and
// deleted, only where that can be done as asked, and only while it is
// still the file as it was read.
#include <string>

#include "container/run_options.hpp"
#include "platform/directory.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"

namespace qeb {

enum class DisposeResult {
  done,
  notRegular,     // what was read is no regular file (a pipe, a device): kept
  changed,        // the name no longer leads to the file as it was read: kept
  link,           // -s1: the name is a symbolic link: kept
  otherNames,     // -s1: the file has further names (hard links): kept
  cannotOpen,     // -s1: it cannot be opened for writing: kept
  wipeFailed,     // -s1: the overwrite did not reach the storage device: kept
  cannotRemove,   // the name could not be removed
  standardInput,  // the name leads to standard input, not to a name of the file's own: kept
  // Refused for the output's sake, the source kept:
  outputNotOnDisk,  // the output is no file on a disk (a pipe, a terminal, /dev/null)
  outputChanged,    // the output is no longer at its name, at the size written
  noHandle,         // no handle could be had to hold the source or its output until then
};

// The same file with the size, the modification time and the change time
// it had when it was read: a write since, even one whose modification time
// was set back, changes the change time.
bool unchangedSinceRead(const FileStatus& now, const FileStatus& read);

// -s1, before the output is flushed: the source `name` in `directory`
// opened for overwriting in `file`, where it may be wiped (done); else why
// not, with the system's error code in `error` for cannotOpen. Nothing is
// written.
DisposeResult openToWipe(const Directory& directory, const std::string& name, const FileStatus& read, File& file,
                         int* error = nullptr);

// Disposal::remove deletes, Disposal::wipe wipes and deletes the source
// `name` in `directory`; `read` is the status of the file the pass read.
// A symbolic link is removed alone (-s) or not at all (-s1); -s1
// overwrites only a regular file with one name that it can open for
// writing (`toWipe`, from openToWipe, or opened here when none is given).
// Each checks, as the last step before it writes or removes anything, that
// the file is unchanged since it was read. `error` gets the system's
// error code for cannotOpen and cannotRemove.
DisposeResult disposeSource(const Directory& directory, const std::string& name, const FileStatus& read,
                            Disposal disposal, File* toWipe = nullptr, int* error = nullptr);

// One pass of the 00 FF pattern in whole 512-byte records, from the first
// byte, pushed to the storage device. False when a write or the flush
// failed.
bool wipeFile(File& file);

}  // namespace qeb
