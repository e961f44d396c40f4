#pragma once
// The command line as the program receives it: its words, and how a word
// that starts with '/' is told apart from a path.
#include <string>
#include <string_view>

namespace qeb {

// Calls `run` with the words of the command line in UTF-8 (the program's
// own name first), wildcard words already expanded to the names of the
// matching ordinary files, and returns its result.
int runWithCommandLine(int argc, char** argv, int (*run)(int argc, char** argv));

// Whether a word that starts with '/' is an option. Where '/' also starts
// every absolute path, a word with a second '/' is a path instead.
bool slashWordIsOption(std::string_view word);

// The text as this system's shell takes it for one word, for advice in
// messages: 'a phrase' for a POSIX shell, "a phrase" for cmd, whose single
// quotes are ordinary characters.
std::string shellQuoted(std::string_view text);

}  // namespace qeb
