// The name a decrypted file takes from its container.
#include "container/restored_name.hpp"

#include <gtest/gtest.h>

namespace qeb {
namespace {

using namespace std::string_literals;

struct NameCase {
  std::string stored;
  std::optional<std::string> restored;
};

TEST(RestorableName, KeepsTheLastElementWithoutControlBytes) {
  const NameCase cases[] = {
      {"REPORT.TXT", "REPORT.TXT"},
      {"../UP.TXT", "UP.TXT"},
      {"/etc/PASSWD", "PASSWD"},
      {"A\\B\\C", "C"},
      {"C:X.TXT", "X.TXT"},
      {"D/C:X", "X"},
      {"1:X", "1:X"},  // no drive letter
      {"...", "..."},
      {".QEB", ".QEB"},
      {"\x81\x40.TXT", "\x81\x40.TXT"},  // double-byte names stay as they are
      // A character an older writer cut in two is dropped, in the base
      // name and in the extension; other bytes stay.
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA.TXT", "\xE6\x97\xA5\xE6\x9C\xAC.TXT"},
      {"ANNECY_\xC3.TXT", "ANNECY_.TXT"},
      {"A.\xE6\x97", "A"},
      {"\xE6\x97\xA5.\xE6\x9C\xAC\xE8", "\xE6\x97\xA5.\xE6\x9C\xAC"},
      {"\x82\xA0\xE8.TXT", "\x82\xA0\xE8.TXT"},  // not UTF-8 with it dropped either
      {"\xE8\xAA", std::nullopt},
      {"A\x01\x1f\x7f" "B", "A???B"},
      {"X\0Y"s, "X?Y"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"/", std::nullopt},
      {"A/..", std::nullopt},
      {"..\\", std::nullopt},
      {"C:", std::nullopt},
      {"C:..", std::nullopt},
  };
  for (const NameCase& c : cases) EXPECT_EQ(restorableName(c.stored), c.restored) << c.stored;
}

}  // namespace
}  // namespace qeb
