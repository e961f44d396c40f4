#pragma once

namespace qeb {

// The whole run: gathers the settings, obtains the key, treats every named
// file and returns the exit code.
int runQeb(int argc, char** argv);

}  // namespace qeb
