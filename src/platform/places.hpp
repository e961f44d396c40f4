#pragma once
// Directories with a meaning of their own to the system.
#include <string>
#include <vector>

namespace qeb {

// Where data held for a while goes: TMPDIR when it is set, else the
// system's place for temporary files.
std::string scratchDirectory();

// Whether `directory` is where the system shows its devices or the state
// of its processes (/dev itself, anything under /proc or /sys): no output
// is ever made there, whatever name a path takes through it.
bool isSystemDirectory(const std::string& directory);

// Where a configuration file of the user's own, then one for every user of
// the system, is looked for, in that order: $XDG_CONFIG_HOME/qeb/qeb.cfg
// (without it ~/.config/qeb/qeb.cfg), then /etc/qeb.cfg; on Windows
// %APPDATA%\qeb\qeb.cfg. A place whose variable is not set is left out.
std::vector<std::string> configurationPlaces();

}  // namespace qeb
