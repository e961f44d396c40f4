#pragma once
// The run's options from their sources: the command line, the variable
// QEB, the configuration file's option line and the list file, with the
// key texts among them kept from other users' eyes and wiped once used.
#include <string>
#include <vector>

#include "driver/key_outcome.hpp"
#include "driver/run_state.hpp"

namespace qeb {

// A -k text on the command line can be read by every user of the machine
// through the process list: our own copy is taken, the original blanked.
void takeCommandWords(int argc, char** argv, std::vector<std::string>& words);

// Where a configuration file is looked for, in order: the user's own, the
// system's, then the one beside the program.
std::vector<std::string> configPlaces();

// The first place that holds something: that is the file read, whatever it
// turns out to be; empty when none does.
std::string configPathAmong(const std::vector<std::string>& places);

// The options from their sources, in order: defaults, the environment
// variable, the configuration option line (with the command line applied
// once before it, so that its -eN or -dN chooses the line), the command
// line, the list file. A -k among them derives the run's key.
RunEnd gatherOptions(Run& run);

// The key is derived: the -k texts among the command-line words and the
// option lines are no longer needed.
void wipeKeyTexts(Run& run);

}  // namespace qeb
