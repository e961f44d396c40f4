#pragma once
#include <string>

namespace qeb {

// The full path of the running executable, or empty when it cannot be found.
std::string executablePath();

// The value of an environment variable, or nullptr when it is not set.
const char* environmentValue(const char* name);

// Puts `value`, a changed text of the same length as the variable's own,
// where other programs of the user read the process's environment. Where
// environmentValue hands out that very text (POSIX), changing it in place
// has done so already.
void overwriteEnvironmentValue(const char* name, const char* value);

// No core file is written if the process dies: it would hold the key.
// The process is made non-dumpable as well, which keeps debuggers and
// /proc/<pid>/mem readers of the same user out.
void disableCoreDumps();

}  // namespace qeb
