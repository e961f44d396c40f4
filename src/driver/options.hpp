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

namespace qeb {

// Splits an option string at blanks (a tab is part of a word). Only the
// first 256 characters count; a word not ended within them is dropped.
// No text gives no words.
std::vector<std::string> splitWords(const char* text);

// Applies the words in order to the options; -k derives the run's key at
// once. With `fileNames`, every word that is neither an option nor a
// list-file reference is appended to it; without, such words are ignored.
// "--" ends the options: every later word is a file name. An out-of-range
// value shows the help and ends the run (exit code 0); a key file named by
// -k that cannot be read ends it too.
RunEnd parseOptions(std::span<const std::string> words, Options& options, Key& key,
                    std::vector<std::string>* fileNames, const MessageTable& messages);

// The first word before any "--" that would be taken as an option or a
// list file and also names an existing file (a wildcard brings such names
// in as words), or nothing.
const std::string* optionWordNamingFile(std::span<const std::string> words);

}  // namespace qeb
