#include "container/restored_name.hpp"

#include "platform/text.hpp"

namespace qeb {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> restorableName(std::string_view storedName) {
  const std::size_t separator = storedName.find_last_of("/\\");
  if (separator != std::string_view::npos) storedName.remove_prefix(separator + 1);
  if (storedName.size() >= 2 && isAsciiLetter(storedName[0]) && storedName[1] == ':')
    storedName.remove_prefix(2);
  const std::string name = withControlBytesMasked(storedName);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace qeb
