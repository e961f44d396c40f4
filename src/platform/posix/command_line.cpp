#include "platform/command_line.hpp"

namespace qeb {

// The shell has split the words and expanded the wildcards already.
int runWithCommandLine(int argc, char** argv, int (*run)(int argc, char** argv)) { return run(argc, argv); }

bool slashWordIsOption(std::string_view word) { return word.find('/', 1) == std::string_view::npos; }

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace qeb
