// Stored names as UTF-8: what counts as UTF-8, and where a cut may fall.
#include "container/name_text.hpp"

#include <gtest/gtest.h>

namespace qeb {
namespace {

TEST(NameText, TellsUtf8FromOtherBytes) {
  const std::pair<const char*, bool> cases[] = {
      {"REPORT.TXT", true},
      {"caf\xC3\xA9", true},
      {"\xF0\x9F\x94\x91", true},
      {"caf\xC3", false},
      {"\xC3(", false},
      {"\xC0\xAF", false},  // overlong '/'
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},  // a surrogate
      {"\xF4\x90\x80\x80", false},
      {"\x82\xA0", false},  // Shift-JIS
      {"\xFF", false},
  };
  for (const auto& [text, utf8] : cases) EXPECT_EQ(isUtf8(text), utf8) << text;
}

TEST(NameText, CutsBeforeACharacterThatWouldNotFit) {
  const std::string name = "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8";  // three characters of 3 bytes
  EXPECT_EQ(utf8PrefixLength(name, 9), 9u);
  EXPECT_EQ(utf8PrefixLength(name, 8), 6u);
  EXPECT_EQ(utf8PrefixLength(name, 6), 6u);
  EXPECT_EQ(utf8PrefixLength(name, 2), 0u);
  EXPECT_EQ(utf8PrefixLength("abc", 8), 3u);
}

}  // namespace
}  // namespace qeb
