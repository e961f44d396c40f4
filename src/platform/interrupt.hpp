#pragma once
// What an interrupted run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) must
// not leave behind: a half-written output and a terminal without echo. The
// handlers put both right and then end the process by the same signal, so
// the caller sees the usual death by that signal.
#include <string>

namespace qeb {

void installInterruptHandlers();

// The output being written now; it is removed if the run is interrupted.
void guardPartialOutput(const std::string& path);
void releasePartialOutput();

}  // namespace qeb
