#pragma once
// The entries of a directory, for walking a tree of files, and the
// directories an output below an output directory needs. Neither ever
// goes through a link: a tree's links lead out of it, or round in a loop.
#include <string>
#include <vector>

#include "platform/file_status.hpp"

namespace qeb {

enum class EntryKind { regular, directory, link, special };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::special;
};

struct DirectoryListing {
  std::vector<DirectoryEntry> entries;  // in the order the system gives
  FileIdentity identity;                // the directory listed, where known
  int error = 0;                        // the system's code when it could not be listed
};

// The entries of the directory at `path` ("." and ".." left out). A path
// that is itself a link is listed only with followLink: the directory a
// user names may be reached through one, those found below it never are.
DirectoryListing listDirectory(const std::string& path, bool followLink);

// Makes each directory of `relative` (separated by '/') below `base`, as
// far as it is missing, with only the owner's access that the umask lets
// through. False, with the system's code in `error`, when one cannot be
// made or what stands under its name is no directory (a link to one is
// not taken).
bool makeDirectoriesBelow(const std::string& base, const std::string& relative, int& error);

}  // namespace qeb
