#pragma once
// Where each output goes, and making room for it: an input that its own
// output would replace is first moved to ".$$$", an existing output is kept
// as ".OLD" or ".000".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.hpp"

namespace qeb {

inline constexpr char kContainerExtension[] = ".QEB";
inline constexpr char kRawOutputExtension[] = ".OUT";
inline constexpr char kTemporaryExtension[] = ".$$$";
inline constexpr char kFirstBackupExtension[] = ".OLD";
inline constexpr char kSecondBackupExtension[] = ".000";

// mode 0 encrypt, 1 decrypt; restoredName is the plain stored name (used
// when decrypting a container).
std::string deriveOutputPath(int mode, int container, const std::string& inputPath,
                             const std::optional<std::string>& outputSpec, std::size_t fileCount,
                             std::string_view restoredName);

// Each empty part of the target is taken from the source path, an empty
// extension becomes the default one.
std::string mergeOutputPath(const std::string& source, const PathParts& target,
                            std::string_view defaultExtension);

// A file as the file system knows it, whatever name leads to it.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The file the path leads to, a symbolic link followed; unknown when none.
FileIdentity identityOf(const std::string& path);
bool sameIdentity(const FileIdentity& a, const FileIdentity& b);

// Whether the two paths name the same file: by text (letters a-z as A-Z)
// or by identity.
bool sameFile(const std::string& a, const std::string& b);

enum class SetAsideResult { notNeeded, done, failed };

// When the output would take the input's own name, renames the input to
// its ".$$$" name, which then becomes the input path. failed: the rename
// could not be made (a leftover ".$$$" file, for one), or it would only
// move a symbolic link and leave the input's data under the output path;
// nothing was touched.
SetAsideResult setAsideInput(std::string& inputPath, const std::string& outputPath,
                             bool& inputIsTemporary);

enum class BackupResult {
  noFile,       // nothing has the output path
  movedAside,   // renamed to ".OLD", or to ".000" when ".OLD" is taken
  leftInPlace,  // both names taken, or a directory: it stays where it is
  cannotMove,   // the rename failed for another reason; it is untouched
};

// Renames an existing output to ".OLD", or to ".000" when ".OLD" is taken.
// A directory, or a symbolic link to one, is never moved.
BackupResult backUpExisting(const std::string& outputPath);

// A symbolic link at the output path, or a name of a file that has other
// names, is removed: the output that replaces it must be a file of its
// own, not written through into a file that other names still show.
// False when such a name is there and cannot be removed.
bool releaseSharedName(const std::string& outputPath);

// The files this run has written, so that no later file of the run
// replaces one of them.
struct RunOutputs {
  std::vector<FileIdentity> files;
};

void rememberOutput(RunOutputs& outputs, const std::string& path);

enum class RoomCheck {
  clear,
  reachesInput,       // the input is no longer where it was, or the output leads to it
  replacesRunOutput,  // the output path holds a file this run wrote
};

// The last look before the output is created: `input` is the identity the
// input had before it was set aside, `inputPath` where it is now.
RoomCheck checkRoom(const std::string& inputPath, const FileIdentity& input,
                    const std::string& outputPath, const RunOutputs& written);

// 0 done; 1 it cannot be created.
int createEmptyFile(const std::string& path);

}  // namespace qeb
