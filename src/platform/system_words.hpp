#pragma once
// How this system's users write what the program's texts show them: the
// option mark they type, the separator that ends a folder's path, a name
// of the current folder, and what the keyboard a key is typed on is called.
#include <string_view>

namespace qeb {

struct SystemWords {
  std::string_view optionMark;  // the mark of an option as users type it: "-e"
  std::string_view folder;      // what a directory is called
  std::string_view folderEnd;   // ends a path that names a directory: "OUT/"
  std::string_view here;        // a name in the current directory: "./NAME"
  std::string_view keyboard;    // where keys are typed: "terminal"
  std::string_view helpOption;  // the options that show the help
};

const SystemWords& systemWords();

// Whether a key typed by the user always reaches the program as UTF-8,
// whatever the keyboard's own encoding: then a configuration file whose
// text beyond ASCII is not UTF-8 holds keys no typed key can match.
bool typedKeysAreUtf8();

}  // namespace qeb
