#include "platform/paths.hpp"
#include "platform/text.hpp"

namespace qeb {

// Windows file names are compared without regard to case.
bool samePathText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

}  // namespace qeb
