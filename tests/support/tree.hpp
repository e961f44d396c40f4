#pragma once
// What a directory holds, as a value: every entry under it by relative
// path, with the bytes of each regular file. Two snapshots compare equal
// when nothing was added, removed or changed.
#include <filesystem>
#include <map>
#include <string>

#include "support/files.hpp"

namespace qeb::test {

struct TreeEntry {
  enum Kind { file, directory, other } kind = other;
  Bytes bytes;  // regular files only
  bool operator==(const TreeEntry&) const = default;
};

using Tree = std::map<std::string, TreeEntry>;

// Symbolic links are recorded as `other` and not followed.
Tree snapshotTree(const std::filesystem::path& root);

// The entries of `tree` whose relative path starts with `prefix`, removed.
Tree withoutPrefix(Tree tree, const std::string& prefix);

// The relative paths present in one tree and not in the other, or changed.
std::string describeDifference(const Tree& before, const Tree& after);

}  // namespace qeb::test
