/*
 * Splits a path by cutting the drive, then the directory, off its front; joining the parts of a
 * split path gives the same text back.
 */
#include "platform/paths.hpp"

namespace qeb {

PathParts splitPath(std::string_view path) {
  PathParts parts;
  const std::size_t drive = driveLength(path);
  parts.drive = path.substr(0, drive);
  path.remove_prefix(drive);
  std::size_t lastSeparator = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (isPathSeparator(path[i])) lastSeparator = i;
  if (lastSeparator != std::string_view::npos) {
    // The separator stays with the directory, so "/x" gives "/" and not an empty directory.
    parts.directory = path.substr(0, lastSeparator + 1);
    path.remove_prefix(lastSeparator + 1);
  }
  // Only the name is left here, so the dot in "a.d/x" starts no extension.
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    parts.base = path;
  } else {
    parts.base = path.substr(0, dot);
    parts.extension = path.substr(dot);
  }
  return parts;
}

std::string joinPath(const PathParts& parts) {
  std::string path = parts.drive;
  if (!parts.directory.empty()) {
    path += parts.directory;
    if (!isPathSeparator(parts.directory.back())) path += '/';
  }
  path += parts.base;
  if (!parts.extension.empty()) {
    if (parts.extension.front() != '.') path += '.';
    path += parts.extension;
  }
  return path;
}

}  // namespace qeb
