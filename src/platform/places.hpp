#pragma once
// Directories with a meaning of their own to the system.
#include <string>

namespace qeb {

// Where data held for a while goes: TMPDIR when it is set, else the
// system's place for temporary files.
std::string scratchDirectory();

// Whether `directory` is where the system shows its devices or the state
// of its processes (/dev itself, anything under /proc or /sys): no output
// is ever made there, whatever name a path takes through it.
bool isSystemDirectory(const std::string& directory);

}  // namespace qeb
