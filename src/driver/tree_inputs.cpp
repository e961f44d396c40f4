#include "driver/tree_inputs.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "driver/options.hpp"
#include "fileops/output_paths.hpp"
#include "platform/file_status.hpp"
#include "platform/paths.hpp"
#include "platform/tree_walk.hpp"

namespace qeb {

namespace {

struct Walk {
  Run& run;
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> places;
  // The directories from the named one down to the one listed: a bind
  // mount that shows one of them again is not walked round and round.
  std::vector<FileIdentity> ancestors;
};

bool takenByMode(const Run& run, const std::string& name) {
  const bool container = isContainerExtension(splitPath(name).extension);
  return run.options.mode == Mode::encrypt ? !container : container;
}

// Files first, then the directories, each in the byte order of their names.
void walkDirectory(Walk& walk, const std::string& path, const std::string& place, bool named) {
  DirectoryListing listing = listDirectory(path, named);
  if (listing.error != 0 && listing.entries.empty()) {
    showMessage(walk.run.messages, kMsgCannotRead, path, reasonOf(listing.error));
    walk.run.filePassedOver = true;
    return;
  }
  if (listing.identity.known()) {
    if (std::find(walk.ancestors.begin(), walk.ancestors.end(), listing.identity) != walk.ancestors.end()) {
      showNotice(walk.run.messages, kSlotDirectoryLoop, path);
      walk.run.filePassedOver = true;
      return;
    }
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  const std::string directory = asDirectoryPath(path);
  for (const DirectoryEntry& entry : listing.entries) {
    const std::string child = directory + entry.name;
    if (entry.kind == EntryKind::special) {
      showNotice(walk.run.messages, kSlotSpecialFileInTree, child);
      walk.run.filePassedOver = true;
    } else if (entry.kind == EntryKind::regular && takenByMode(walk.run, entry.name)) {
      walk.names.push_back(child);
      walk.places.push_back(place);
    }
  }
  walk.ancestors.push_back(listing.identity);
  for (const DirectoryEntry& entry : listing.entries)
    if (entry.kind == EntryKind::directory)
      walkDirectory(walk, directory + entry.name, place.empty() ? entry.name : place + "/" + entry.name, false);
  walk.ancestors.pop_back();
  // Listed only in part: what came is treated, the rest is told.
  if (listing.error != 0) {
    showMessage(walk.run.messages, kMsgCannotRead, path, reasonOf(listing.error));
    walk.run.filePassedOver = true;
  }
}

}  // namespace

bool expandTrees(Run& run) {
  if (!run.options.recursive) return false;
  bool walked = false;
  Walk walk{run, {}, {}, {}};
  for (const std::string& name : run.fileNames) {
    FileStatus status;
    // The directory named may be reached through a link; nothing below it is.
    if (name != kStandardInputWord && fileStatus(name, status) && status.directory) {
      walkDirectory(walk, name, {}, true);
      walked = true;
      continue;
    }
    walk.names.push_back(name);
    walk.places.push_back(std::nullopt);
  }
  run.fileNames = std::move(walk.names);
  run.treePlaces = std::move(walk.places);
  return walked;
}

}  // namespace qeb
