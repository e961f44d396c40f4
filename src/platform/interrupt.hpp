#pragma once
// What an interrupted run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, and
// the signals of a fault: SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL) must
// not leave behind: a half-written output, an input under its temporary
// name, and a terminal without echo. The
// handlers put both right and then end the process by the same signal, so
// the caller sees the usual death by that signal.
#include <string>

namespace qeb {

void installInterruptHandlers();

// The output being written now; it is removed if the run is interrupted.
void guardPartialOutput(const std::string& path);
void releasePartialOutput();

// An input moved to a temporary name for the file being treated: if the
// run is interrupted, it gets its own name back once the partial output is
// gone, unless something else holds that name.
void guardSetAside(const std::string& temporary, const std::string& original);
void releaseSetAside();

}  // namespace qeb
