#pragma once
// Shared between the console and the interruption handlers: the console
// whose input mode must come back on every way out. Only the platform uses it.
#include <windows.h>

namespace qeb::detail {

// From now until forgetConsoleMode, `saved` is restored when the run is
// interrupted or faults.
void rememberConsoleMode(HANDLE console, DWORD saved);
void forgetConsoleMode();

}  // namespace qeb::detail
