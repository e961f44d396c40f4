#pragma once
// The name each file's output takes: derived from the input's, given by
// -o, or the stream -o names; and the name a container stores for an input
// of unknown size.
#include <string>
#include <string_view>

#include "driver/run_state.hpp"
#include "fileops/names.hpp"

namespace qeb {

// Where the file's output goes. A pipe or a device lends no directory to
// its output: a bare name lands in the current directory, never beside
// /dev/stdin.
std::string outputPathFor(Run& run, const FileState& f, OutputKind kind, std::string_view restored);

// Whether -o names a terminal while encrypting: refused before a key is
// asked for or a file touched.
bool ciphertextGoesToTerminal(Run& run);

// The name a container of an input of unknown size stores: the output's
// as -o gives it, without the container's extension, else a fixed one.
std::string storedNameSourceOf(const Run& run, const FileState& f);

}  // namespace qeb
