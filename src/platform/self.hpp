#pragma once
#include <string>

namespace qeb {

// The full path of the running executable, or empty when it cannot be found.
std::string executablePath();

// The value of an environment variable, or nullptr when it is not set.
const char* environmentValue(const char* name);

// No core file is written if the process dies: it would hold the key.
// The process is made non-dumpable as well, which keeps debuggers and
// /proc/<pid>/mem readers of the same user out.
void disableCoreDumps();

}  // namespace qeb
