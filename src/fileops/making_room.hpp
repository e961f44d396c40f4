#pragma once
// Making room for an output: an input that its own output would replace is
// first moved to ".$$$", an existing output is kept as ".OLD" or ".000",
// and a last look finds what must not be replaced.
#include <string>
#include <vector>

#include "platform/directory.hpp"
#include "platform/file_status.hpp"

namespace qeb {

inline constexpr char kTemporaryExtension[] = ".$$$";
inline constexpr char kFirstBackupExtension[] = ".OLD";
inline constexpr char kSecondBackupExtension[] = ".000";

// The input of one file's work: its directory, held open, its name there,
// and its path as given (for messages and the output name).
struct InputPlace {
  Directory directory;
  std::string name;
  std::string path;
};

// Whether the output takes the input's own name: the same path by text (as
// this system compares names; on POSIX x.qeb and x.QEB are two files), or
// an output name that is itself the file read (another way of writing the
// path, a second hard link). A symbolic link at the output name that
// leads to the input does not: the link is backed up as itself, and the
// input stays where it is. `atOutput` is what the output name itself is (a
// link not followed): unknown when nothing has the name.
bool takesInputsName(const std::string& inputPath, const FileIdentity& read, const std::string& outputPath,
                     const FileIdentity& atOutput);

enum class SetAsideResult { notNeeded, done, failed };

// When the output would take the input's own name, renames the input to
// its ".$$$" name, which then stands in `input`. `read` is the file the
// input's handle reads. failed: the rename could not be made (a leftover
// ".$$$" file, for one), the name is neither a file nor a link, or the
// rename would only move a symbolic link and leave the input's data under
// the output path; nothing was touched. `atOutput` is what the output name
// itself is (a link not followed): unknown when nothing has the name.
SetAsideResult setAsideInput(InputPlace& input, const FileIdentity& read, const std::string& outputPath,
                             const FileIdentity& atOutput, bool& inputIsTemporary);

enum class BackupResult {
  noFile,       // nothing has the output name
  movedAside,   // renamed to ".OLD", or to ".000" when ".OLD" is taken
  leftInPlace,  // both names taken, or neither a file nor a link: it stays
  cannotMove,   // the rename failed for another reason; it is untouched
};

// Whether an existing output `name` in `directory` can be kept: one of its
// backup names, ".OLD" or ".000", is free.
bool backupNameFree(const Directory& directory, const std::string& name);

// Renames an existing output `name` in `directory` to ".OLD", or to ".000"
// when ".OLD" is taken; `backupName` gets the name it went to. Only a
// regular file or a symbolic link (the link itself) is ever moved. Made
// just before the new output takes the name: until releaseBackup (or
// restoreBackup), an interrupted run gives the old file its name back.
// With cannotMove, `error` gets the system's error code of the failed rename.
BackupResult backUpExisting(const Directory& directory, const std::string& name, std::string* backupName = nullptr,
                            int* error = nullptr);

// A publication that failed after the backup: the old file gets its name
// back, unless something else has taken it. Ends the guard either way.
bool restoreBackup(const Directory& directory, const std::string& name, const std::string& backupName);

// The files this run has written, so that no later file of the run
// replaces one of them.
struct RunOutputs {
  std::vector<FileIdentity> files;
};

enum class RoomCheck {
  clear,
  reachesInput,       // the input is no longer where it was, or the output leads to it
  replacesRunOutput,  // the output name holds a file this run wrote
};

// The last look before the output is made: `read` is the file the input's
// handle reads, `inputNow` what the input's name leads to now, `output`
// the output name itself (a link not followed).
RoomCheck checkRoom(const FileIdentity& read, const FileIdentity& inputNow, const FileIdentity& output,
                    const RunOutputs& written);

}  // namespace qeb
