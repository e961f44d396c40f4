#pragma once
// The name each file's output takes: derived from the input's, given by
// -o, or the stream -o names; and the name a container stores for an input
// of unknown size.
#include <string>
#include <string_view>

#include "driver/run_state.hpp"
#include "fileops/names.hpp"

namespace qeb {

// The name standard input ('-') lends its output, as /dev/stdin does.
inline constexpr char kStandardInputName[] = "stdin";

// Whether -o names a stream (standard output, a FIFO, a character device),
// asked for the first time and kept: the names of all the run's outputs
// come from that one answer.
bool outputSpecNamesStream(Run& run);
// Whether -o names an existing directory, from the same answer.
bool outputSpecNamesDirectory(Run& run);

// Where the file's output goes. A pipe, a device or standard input lends
// no directory to its output: a bare name lands in the current directory,
// never beside /dev/stdin.
std::string outputPathFor(Run& run, const FileState& f, OutputKind kind, std::string_view restored);

// Whether -o names a terminal while encrypting: refused before a key is
// asked for or a file touched.
bool ciphertextGoesToTerminal(Run& run);

// The name a container of an input that lends it no name stores (a pipe, a
// device, standard input): the output's as -o gives it, without the
// container's extension, else a fixed one.
std::string storedNameSourceOf(const Run& run, const FileState& f);

}  // namespace qeb
