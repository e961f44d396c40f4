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
  const std::string masked = withControlBytesMasked(withoutCutCharacters(storedName));
  const std::string held = nameThisSystemHolds(masked);
  if (adapted != nullptr) *adapted = held != masked;
  std::string_view name = held;
  if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') name.remove_prefix(2);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

}  // namespace qeb
