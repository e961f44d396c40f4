#pragma once
// Where each output goes: its path from the input's, -o and the restored
// name, the extensions it is given, and when two paths name one file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_status.hpp"
#include "platform/paths.hpp"

namespace qeb {

inline constexpr char kContainerExtension[] = ".QEB";
inline constexpr char kRawOutputExtension[] = ".OUT";

// The path with its extension (dot included) in place of its own: the name
// a set-aside input or a backup takes beside it.
std::string withExtension(const std::string& path, std::string_view extension);

// Whether an extension (dot included) is the container's: its letters in
// any case, as the stored names and the old systems' names have them.
// A question of the name's text, not of which file two paths lead to.
bool isContainerExtension(std::string_view extension);

// What an output is named after.
enum class OutputKind {
  encrypted,        // the input's name with ".QEB"
  headerlessPlain,  // the input's name with ".OUT": a headerless file decrypted
  restored,         // the container's stored name
};

// restoredName is the plain stored name (used with OutputKind::restored).
std::string deriveOutputPath(OutputKind kind, const std::string& inputPath,
                             const std::optional<std::string>& outputSpec, std::size_t fileCount,
                             std::string_view restoredName);

// Each empty part of the target is taken from the source path, an empty
// extension becomes the default one.
std::string mergeOutputPath(const std::string& source, const PathParts& target, std::string_view defaultExtension);

// Whether the two paths name the same file: the same text as this system
// compares names (see samePathText), or the same file's identity.
bool sameFile(const std::string& a, const std::string& b);

// The file a path leads to, a symbolic link followed; unknown when none.
FileIdentity identityOf(const std::string& path);

}  // namespace qeb
