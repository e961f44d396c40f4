/*
 * Works out Windows path syntax from the characters alone, without asking the file system.
 */
#include "platform/paths.hpp"

namespace qeb {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t driveLength(std::string_view path) {
  return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':' ? 2 : 0;
}

std::string asDirectoryPath(std::string_view path) {
  std::string directory(path);
  // An empty path stays empty: a lone '\' would name the current drive's root.
  if (!directory.empty() && !isPathSeparator(directory.back())) directory += '\\';
  return directory;
}

}  // namespace qeb
