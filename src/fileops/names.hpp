#pragma once
// Where each output goes, and making room for it: an input that its own
// output would replace is first moved to ".$$$", an existing output is kept
// as ".OLD" or ".000".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// Whether the two paths name the same file: by text (letters a-z as A-Z)
// or by identity.
bool sameFile(const std::string& a, const std::string& b);

enum class SetAsideResult { notNeeded, done, failed };

// When the output would take the input's own name, renames the input to
// its ".$$$" name, which then becomes the input path. failed: the rename
// could not be made (a leftover ".$$$" file, for one); nothing was touched.
SetAsideResult setAsideInput(std::string& inputPath, const std::string& outputPath,
                             bool& inputIsTemporary);

// Renames an existing output to ".OLD", or to ".000" when ".OLD" is taken.
// 0 a file existed; -1 none did.
int backUpExisting(const std::string& outputPath);

// 0 done; 1 it cannot be created.
int createEmptyFile(const std::string& path);

}  // namespace qeb
