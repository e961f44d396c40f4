/*
 * Turns a directory into a sorted map and reports how two such maps differ. withoutPrefix takes
 * its tree by value, so a caller's snapshot stays whole unless moved in.
 */
#include "support/tree.hpp"

namespace qeb::test {

namespace fs = std::filesystem;

Tree snapshotTree(const fs::path& root) {
  Tree tree;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; it != end; it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    TreeEntry entry;
    // Asking about the link itself, not its target, leaves symbolic links as `other`.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_regular_file(status)) {
      entry.kind = TreeEntry::file;
      entry.bytes = readFile(path);
    } else if (fs::is_directory(status)) {
      entry.kind = TreeEntry::directory;
    }
    tree[fs::relative(path, root).generic_string()] = std::move(entry);
  }
  return tree;
}

Tree withoutPrefix(Tree tree, const std::string& prefix) {
  // The prefix is plain text, not a path component: "a" removes "ab" too.
  std::erase_if(tree, [&](const auto& item) { return item.first.rfind(prefix, 0) == 0; });
  return tree;
}

std::string describeDifference(const Tree& before, const Tree& after) {
  std::string text;
  for (const auto& [path, entry] : before) {
    auto it = after.find(path);
    if (it == after.end()) text += " removed: " + path;
    else if (!(it->second == entry)) text += " changed: " + path;
  }
  for (const auto& [path, entry] : after)
    if (!before.contains(path)) text += " added: " + path;
  // Empty when both trees are equal.
  return text;
}

}  // namespace qeb::test
