#include "container/restored_name.hpp"

#include "container/name_text.hpp"
#include "platform/file_names.hpp"
#include "platform/text.hpp"

namespace qeb {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> restorableName(std::string_view storedName, bool* adapted) {
  const std::size_t separator = storedName.find_last_of("/\\");
  if (separator != std::string_view::npos) storedName.remove_prefix(separator + 1);
  const std::string whole = withoutCutCharacters(storedName);
  const std::string held = nameThisSystemHolds(whole);
  if (adapted != nullptr) *adapted = held != whole;
  std::string_view element = held;
  if (element.size() >= 2 && isAsciiLetter(element[0]) && element[1] == ':') element.remove_prefix(2);
  const std::string name = withControlBytesMasked(element);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace qeb
