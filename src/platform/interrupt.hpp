#pragma once
// What an interrupted run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, and
// the signals of a fault: SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL) must
// not leave behind: the temporary name of an output in the making, an input
// under its set-aside name, an earlier output under its backup name, and a
// terminal without echo. The handlers put all of it right and then end the process by the same signal, so
// the caller sees the usual death by that signal.
#include <cstdint>
#include <string>

#include "platform/directory.hpp"

namespace qeb {

void installInterruptHandlers();

// An input moved to a temporary name in `directory` for the file being
// treated: if the run is interrupted, it gets its own name back, unless
// something else holds that name (the output, once published).
void guardSetAside(const Directory& directory, const std::string& temporary, const std::string& original);
void releaseSetAside();

// An existing output moved to its backup name in `directory` just before
// the new output takes its name: if the run is interrupted before that, the
// old file gets its name back, unless something else holds it.
void guardBackup(const Directory& directory, const std::string& backupName, const std::string& outputName);
void releaseBackup();

// A thread of the run's own work takes no interruption: the main thread
// alone puts the names right, and changes them only with the
// interruptions held back.
void keepInterruptsFromThisThread();

// An output written into standard output's own file from `start`: if the
// run is interrupted, that file is cut back to it, as it was before.
void guardStandardOutputStart(std::int64_t start);
void releaseStandardOutputStart();

}  // namespace qeb
