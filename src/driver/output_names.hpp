#pragma once
// The name each file's output takes: derived from the input's, given by
// -o, or the stream -o names; and the name a container stores for an input
// of unknown size.
#include <optional>
#include <string>
#include <string_view>

#include "driver/run_state.hpp"
#include "fileops/output_paths.hpp"

namespace qeb {

// The name standard input ('-') lends its output, as /dev/stdin does.
inline constexpr char kStandardInputName[] = "stdin";

// Whether -o names a stream (standard output, a FIFO, a character device),
// asked for the first time and kept: the names of all the run's outputs
// come from that one answer.
bool outputSpecNamesStream(Run& run);
// Where the output of a file of a walked tree goes: beside the input
// without -o; under a directory -o names, at the file's place below the
// directory walked (`below`, made as needed). Nothing when -o names the
// one output of a tree of one file, or a stream.
struct TreeOutputPlace {
  std::string base;   // exists, or is the current directory when empty
  std::string below;  // '/'-separated, empty for the top of the tree
};
std::optional<TreeOutputPlace> treeOutputPlaceOf(Run& run, const FileState& f);

// Where the file's output goes. A pipe, a device or standard input lends
// no directory to its output: a bare name lands in the current directory,
// never beside /dev/stdin.
std::string outputPathFor(Run& run, const FileState& f, OutputKind kind, std::string_view restored);

// Whether the user gave the output's name: -o names that very path (a
// stream, or the one file's output); else qeb made it up.
OutputNaming outputNamingOf(Run& run, const std::string& path);

// Whether -o names a terminal while encrypting: refused before a key is
// asked for or a file touched.
bool ciphertextGoesToTerminal(Run& run);

// The name a container of an input that lends it no name stores (a pipe, a
// device, standard input): the output's as -o gives it, without the
// container's extension, else a fixed one.
std::string storedNameSourceOf(const Run& run, const FileState& f);

}  // namespace qeb
