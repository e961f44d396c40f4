/*
 * Turns a name into one Windows can hold as an ordinary file: forbidden characters become
 * underscores, trailing blanks and dots go, and a device name gets a prefix. A name of blanks and
 * dots alone comes out empty.
 */
#include "platform/file_names.hpp"

#include <array>
#include <cstring>

namespace qeb {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows takes these for devices whatever extension follows them, and
// with blanks before the extension too.
bool isDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string word;
  for (char c : stem) word += upper(c);
  static constexpr std::array<const char*, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kPlain)
    if (word == device) return true;
  return word.size() == 4 && (word.compare(0, 3, "COM") == 0 || word.compare(0, 3, "LPT") == 0) &&
         word[3] >= '1' && word[3] <= '9';
}

}  // namespace

std::string nameThisSystemHolds(std::string_view name) {
  std::string held(name);
  for (char& c : held)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr) c = '_';
  while (!held.empty() && (held.back() == ' ' || held.back() == '.')) held.pop_back();
  // The underscore goes in front because one at the end would leave the stem a device: "nul.txt"
  // becomes "_nul.txt".
  if (isDeviceName(held)) held.insert(held.begin(), '_');
  return held;
}

}  // namespace qeb
