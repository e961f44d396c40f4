#include "container/restored_name.hpp"

namespace qeb {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> restorableName(std::string_view storedName) {
  const std::size_t separator = storedName.find_last_of("/\\");
  if (separator != std::string_view::npos) storedName.remove_prefix(separator + 1);
  if (storedName.size() >= 2 && isAsciiLetter(storedName[0]) && storedName[1] == ':')
    storedName.remove_prefix(2);
  std::string name(storedName);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace qeb
