#include "platform/paths.hpp"

namespace qeb {

// A POSIX name holds every byte but '/': a colon or a backslash is part of
// the name.
bool isPathSeparator(char c) { return c == '/'; }

std::size_t driveLength(std::string_view) { return 0; }

std::string asDirectoryPath(std::string_view path) {
  std::string directory(path);
  if (!directory.empty() && directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace qeb
