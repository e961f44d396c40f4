#include "platform/places.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <memory>

#include "platform/self.hpp"

namespace qeb {

namespace {

bool under(const std::string& path, const std::string& top) {
  return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/');
}

}  // namespace

std::string scratchDirectory() {
  const char* value = std::getenv("TMPDIR");
  if (value != nullptr && *value != '\0') return value;
  return "/tmp";
}

bool isSystemDirectory(const std::string& directory) {
  const std::unique_ptr<char, decltype(&std::free)> real(
      ::realpath(directory.empty() ? "." : directory.c_str(), nullptr), &std::free);
  if (!real) return false;
  const std::string path = real.get();
  // A file system under /dev (the shared-memory one, for one) is a place
  // for files like any other.
  return path == "/dev" || under(path, "/proc") || under(path, "/sys");
}

std::vector<std::string> configurationPlaces() {
  std::vector<std::string> places;
  // A relative value is no base directory, and is passed over for the
  // default.
  const char* config = environmentValue("XDG_CONFIG_HOME");
  const char* home = environmentValue("HOME");
  if (config != nullptr && config[0] == '/') places.push_back(std::string(config) + "/qeb/qeb.cfg");
  else if (home != nullptr && home[0] != '\0') places.push_back(std::string(home) + "/.config/qeb/qeb.cfg");
  places.push_back("/etc/qeb.cfg");
  return places;
}

}  // namespace qeb
