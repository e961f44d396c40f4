#pragma once
// Shared between the console and the signal handlers: the terminal whose
// settings must come back on every way out. Only the platform uses it.
#include <termios.h>

namespace qeb::detail {

// From now until forgetTerminal, `saved` is restored on a fatal signal and
// while the process is stopped; `raw` is put back when it continues.
void rememberTerminal(int fd, const termios& saved, const termios& raw);
void forgetTerminal();

}  // namespace qeb::detail
