// The name a decrypted file takes from its container: what every system
// makes of a stored name.
#include "container/restored_name.hpp"

#include <gtest/gtest.h>

#include "restored_name_cases.hpp"

namespace qeb {
namespace {

TEST(RestorableName, KeepsTheLastElementAndWholeCharacters) {
  const NameCase cases[] = {
      {"REPORT.TXT", "REPORT.TXT"},
      {"../UP.TXT", "UP.TXT"},
      {"/etc/PASSWD", "PASSWD"},
      {"A\\B\\C", "C"},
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
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"/", std::nullopt},
      {"A/..", std::nullopt},
      {"..\\", std::nullopt},
  };
  expectRestoredNames(cases);
}

}  // namespace
}  // namespace qeb
