#include "platform/self.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace qeb {

std::string executablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

const char* environmentValue(const char* name) { return ::getenv(name); }

void overwriteEnvironmentValue(const char* name, const char* value) {
  char* own = ::getenv(name);
  if (own == nullptr || own == value) return;
  for (std::size_t i = 0; own[i] != '\0' && value[i] != '\0'; ++i) own[i] = value[i];
}

void disableCoreDumps() {
  struct rlimit none {
    0, 0
  };
  ::setrlimit(RLIMIT_CORE, &none);
  // A core_pattern that pipes to a collector ignores a limit of 0; a
  // process that is not dumpable gets no core at all, and other processes
  // of the same user cannot attach to it or read its memory either.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace qeb
