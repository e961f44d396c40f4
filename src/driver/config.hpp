#pragma once
// The configuration file (the program's path with ".cfg") and list files.
//
// Configuration: lines of text in sections "[OPTION]", "[KEY]" and
// "[MESSAGE]"; "OptN=words" (N 0-9) is option line N, "KeyN=text" (N 1-30)
// key N, "MessageFirst=", "MessageSecond=" and "MessageDefault=" replace the
// two key prompts and the key-number prompt. Names are compared with case at
// the start of a line; a section line counts anywhere, sections come in any
// order and more than once. Lines are read in pieces of 255 characters;
// comment lines start with ';'. N is read as a decimal number, and the '='
// must stand among the first 50 characters. A later entry replaces an
// earlier one; prompts keep at most 50 characters.
//
// Either file is a regular file: a FIFO or a device is refused unread. A
// UTF-8 byte-order mark at the start is skipped; UTF-16 text is refused.
//
// A list file holds further file names separated by white space; a
// stretch in double quotes, closed on its line, keeps its blanks and tabs
// ("my report.txt" is one name), the quotes not part of the name.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/key.hpp"
#include "driver/messages.hpp"

namespace qeb {

inline constexpr int kOptionLineCount = 10;

// The largest configuration file read: far beyond what its entries can
// hold, and small enough to be read at every start.
inline constexpr std::uint64_t kConfigBytesMax = std::uint64_t{1024} * 1024;

struct OptionLines {
  std::array<std::optional<std::string>, kOptionLineCount> lines;
};

enum class ConfigResult {
  read,       // read to its end
  missing,    // there is no such file: the run goes on without it
  readError,  // there, but it cannot be opened or read, is no regular file,
              // is too large or is UTF-16: message code 10, exit code 10
};

// Clears the option lines and the key list (also when there is no file),
// then fills them and the prompt slots from the file. With a read error,
// `reason` gets the system's words or what is wrong with the file;
// `notUtf8` says whether a file that was read is not UTF-8 text.
ConfigResult readConfig(const std::string& path, OptionLines& optionLines, KeyList& keyList, MessageTable& messages,
                        std::string* reason = nullptr, bool* notUtf8 = nullptr);

enum class ListResult {
  read = 0,        // read to its end
  cannotOpen = 1,  // cannot be opened, or a directory
  readError = 2,   // reading failed before the end; the names before it are taken
  noMemory = 3,
  refused = 4,  // no regular file, UTF-16, a word longer than any path or a quote not closed:
                // none of its names are taken
};

// Appends the file's names to fileNames exactly as written: no patterns
// expanded, no options recognised. Every name is taken, however many, up
// to the length of the longest path the system takes. With a failure,
// `reason` gets the system's words or what is wrong with the file.
ListResult readListFile(const std::string& name, std::vector<std::string>& fileNames, std::string* reason = nullptr);

}  // namespace qeb
