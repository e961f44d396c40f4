#include "platform/paths.hpp"

namespace qeb {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

PathParts splitPath(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    path.remove_prefix(2);
  }
  std::size_t lastSeparator = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (isSeparator(path[i])) lastSeparator = i;
  if (lastSeparator != std::string_view::npos) {
    parts.directory = path.substr(0, lastSeparator + 1);
    path.remove_prefix(lastSeparator + 1);
  }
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
    if (!isSeparator(parts.directory.back())) path += '/';
  }
  path += parts.base;
  if (!parts.extension.empty()) {
    if (parts.extension.front() != '.') path += '.';
    path += parts.extension;
  }
  return path;
}

}  // namespace qeb
