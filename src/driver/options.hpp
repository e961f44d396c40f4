#pragma once
// Option words: a '-' or '/' and a letter in either case, the value glued
// to the letter; '@name' names a list file; every other word is a file name.
// Where paths start with '/', such a word that holds another '/' is a path.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container/run_key.hpp"
#include "container/run_options.hpp"
#include "driver/key_outcome.hpp"
#include "driver/messages.hpp"
#include "driver/split_words.hpp"

namespace qeb {

// One pass of option words from one source.
struct OptionPass {
  // Where every word that is neither an option nor a list-file reference
  // goes. None: a pass that only sets the options (the command line's
  // first one, before the option line is chosen) and tells nothing that
  // the pass with names tells again.
  std::vector<std::string>* fileNames = nullptr;
  // Where the words come from, for the messages that name one: empty for
  // the command line.
  std::string_view origin;
  // The list-file word in force after the passes with names so far, so
  // that one a later @ word replaces is told about.
  std::optional<std::string>* listWord = nullptr;
  // The command line's own words: a word that is no option of qeb is
  // refused there, and only noted in the other sources.
  bool commandLine = false;
};

// The file word that names standard input.
inline constexpr char kStandardInputWord[] = "-";

// Applies the words in order to the options; -k derives the run's key at
// once. "--" ends the options: every later word is a file name, as '-'
// (standard input) and an empty word are anywhere. A value an option does
// not take ends the run (kExitRefused) with a line that names the word and
// one that points to the help, as does a bare -o before a word, and, on
// the command line, a word that is no option; a key file named by -k that
// cannot be read ends it too. Elsewhere a word that is no option is
// ignored, with a notice in a pass with names.
RunEnd parseOptions(std::span<const std::string> words, Options& options, Key& key, const OptionPass& pass,
                    const MessageTable& messages);

// What a command-line word before any "--" asks for instead of a run.
enum class Request { none, help, version };

// The first help or version request among the words before any "--":
// -h, -?, --help (also with '/' and in either case), --version.
Request helpOrVersionRequest(std::span<const std::string> words);

// The first word before any "--" that would be taken as an option or a
// list file and also names an existing file (a wildcard brings such names
// in as words), or nothing.
const std::string* optionWordNamingFile(std::span<const std::string> words);

}  // namespace qeb
