/*
 * Works out the name for a decrypted file, either by cleaning the stored name or by rebuilding a
 * longer one from the container's path.
 */
#include "container/restored_name.hpp"

#include "container/header.hpp"
#include "container/name_text.hpp"
#include "platform/name_rules.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"

namespace qeb {

std::optional<std::string> restorableName(std::string_view storedName, bool* adapted) {
  // Scanning from the end leaves i just past the last separator; a name that ends in one becomes
  // empty.
  for (std::size_t i = storedName.size(); i > 0; --i)
    if (isPathSeparator(storedName[i - 1])) {
      storedName.remove_prefix(i);
      break;
    }
  const std::string masked = withControlBytesMasked(withoutCutCharacters(storedName));
  const std::string held = nameThisSystemHolds(masked);
  // Compared with the masked name, so a dropped directory or masked byte does not count as
  // adapted.
  if (adapted != nullptr) *adapted = held != masked;
  if (held.empty() || held == "." || held == "..") return std::nullopt;
  return held;
}

std::optional<std::string> longNameOf(std::string_view containerPath, std::string_view storedName) {
  const PathParts container = splitPath(containerPath);
  const std::string extension = splitPath(storedName).extension;
  const std::string candidate = container.base + extension;
  // Shortening the candidate must give back exactly the stored name, otherwise the container's
  // name proves nothing.
  if (container.base.empty() || storedNameOf(candidate) != storedName) return std::nullopt;
  // Only a to z counts: a base of digits keeps the extension as stored.
  bool lowerCaseBase = false;
  for (char c : container.base) lowerCaseBase = lowerCaseBase || (c >= 'a' && c <= 'z');
  if (!lowerCaseBase) return candidate;
  std::string lowered = container.base;
  for (char c : extension) lowered += asciiLower(c);
  // A byte that only looks like a letter (the second byte of a double-byte
  // character) stays as stored.
  return storedNameOf(lowered) == storedName ? lowered : candidate;
}

}  // namespace qeb
