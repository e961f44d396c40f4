#include "container/name_text.hpp"

#include <cstdint>

namespace qeb {

namespace {

bool isContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The length of the character a lead byte starts; 0 for a byte that
// starts none.
std::size_t sequenceLength(std::uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// The bytes of a lead byte and too few continuation bytes at the end of
// the text: 0 when the last character is whole (or no UTF-8 at all).
std::size_t cutTail(std::string_view text) {
  std::size_t continuation = 0;
  while (continuation < 3 && continuation < text.size() &&
         isContinuation(static_cast<std::uint8_t>(text[text.size() - 1 - continuation])))
    ++continuation;
  if (continuation == text.size()) return 0;
  const std::size_t lead = text.size() - 1 - continuation;
  const std::size_t needed = sequenceLength(static_cast<std::uint8_t>(text[lead]));
  return needed > continuation + 1 ? continuation + 1 : 0;
}

}  // namespace

bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = sequenceLength(b);
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if (!isContinuation(static_cast<std::uint8_t>(text[i + k]))) return false;
    if (length > 2) {
      const auto second = static_cast<std::uint8_t>(text[i + 1]);
      if (b == 0xE0 && second < 0xA0) return false;  // overlong
      if (b == 0xED && second > 0x9F) return false;  // a surrogate
      if (b == 0xF0 && second < 0x90) return false;  // overlong
      if (b == 0xF4 && second > 0x8F) return false;  // beyond U+10FFFF
    }
    i += length;
  }
  return true;
}

std::size_t utf8PrefixLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && isContinuation(static_cast<std::uint8_t>(text[end]))) --end;
  return end;
}

std::string withoutCutCharacters(std::string_view name) {
  // The extension starts at the last dot that does not start the name.
  std::size_t dot = name.find_last_of('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  std::string_view base = name.substr(0, dot);
  std::string_view extension = name.substr(dot);
  base.remove_suffix(cutTail(base));
  if (const std::size_t cut = cutTail(extension); cut > 0) {
    extension.remove_suffix(cut);
    if (extension == ".") extension = {};  // nothing of the extension was left
  }
  std::string whole = std::string(base) + std::string(extension);
  return isUtf8(whole) ? whole : std::string(name);
}

}  // namespace qeb
