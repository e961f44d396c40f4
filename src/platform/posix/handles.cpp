#include "platform/handles.hpp"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/resource.h>

namespace qeb {

namespace {

// The descriptors open now, as the system lists them; -1 when it lists
// none, -2 when not even the listing could be opened for want of one.
std::int64_t descriptorsOpen() {
  for (const char* listing : {"/proc/self/fd", "/dev/fd"}) {
    DIR* dir = ::opendir(listing);
    if (dir == nullptr) {
      if (errno == EMFILE || errno == ENFILE) return -2;
      continue;
    }
    std::int64_t count = 0;
    while (const dirent* entry = ::readdir(dir))
      if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0) ++count;
    ::closedir(dir);
    // The listing's own descriptor is among them.
    return count > 0 ? count - 1 : 0;
  }
  return -1;
}

}  // namespace

std::optional<std::int64_t> handlesLeft() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::int64_t open = descriptorsOpen();
  if (open == -2) return 0;
  if (open < 0) return std::nullopt;
  const std::int64_t left = static_cast<std::int64_t>(limit.rlim_cur) - open;
  return left > 0 ? left : 0;
}

}  // namespace qeb
