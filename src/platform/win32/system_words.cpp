#include "platform/system_words.hpp"

namespace qeb {

const SystemWords& systemWords() {
  static constexpr SystemWords kWords{"/", "folder", "\\", ".\\", "console", "/?"};
  return kWords;
}

// The console gives wide characters, which the program keeps as UTF-8.
bool typedKeysAreUtf8() { return true; }

}  // namespace qeb
