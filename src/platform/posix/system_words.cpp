#include "platform/system_words.hpp"

namespace qeb {

const SystemWords& systemWords() {
  static constexpr SystemWords kWords{"-", "directory", "/", "./", "terminal", "-h"};
  return kWords;
}

// A terminal hands over the bytes of its own encoding, which a
// configuration file in that same encoding matches.
bool typedKeysAreUtf8() { return false; }

}  // namespace qeb
