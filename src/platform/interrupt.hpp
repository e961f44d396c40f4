#pragma once
// What an interrupted run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, and
// the signals of a fault: SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL) must
// not leave behind: the temporary name of an output in the making, an input
// under its set-aside name, and a terminal without echo. The
// handlers put both right and then end the process by the same signal, so
// the caller sees the usual death by that signal.
#include <string>

#include "platform/directory.hpp"

namespace qeb {

void installInterruptHandlers();

// An input moved to a temporary name in `directory` for the file being
// treated: if the run is interrupted, it gets its own name back, unless
// something else holds that name (the output, once published).
void guardSetAside(const Directory& directory, const std::string& temporary, const std::string& original);
void releaseSetAside();

}  // namespace qeb
