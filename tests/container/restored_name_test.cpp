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
  };
  expectRestoredNames(cases);
}

// The container's own name gives back the long name that the stored name
// was cut from, and nothing when it is another name.
TEST(LongName, ComesFromTheContainersNameWhenItStoresTheStoredName) {
  struct Case {
    const char* container;
    const char* stored;
    std::optional<std::string> longName;
  };
  const Case cases[] = {
      {"report.QEB", "REPORT.TXT", "report.txt"},
      {"archive.tar.QEB", "ARCHIVE..GZ", "archive.tar.gz"},
      {"quarterly-report-2026.final.QEB", "QUARTERL.TXT", "quarterly-report-2026.final.txt"},
      {"my report.QEB", "MY REPOR.TXT", "my report.txt"},
      {"dir/sub/Makefile.QEB", "MAKEFILE", "Makefile"},
      {"Report.QEB", "REPORT.TXT", "Report.txt"},
      {"report.enc", "REPORT.TXT", "report.txt"},  // a container named by -o
      {"report", "REPORT.TXT", "report.txt"},
      {"Annecy_\xC3\xA9t\xC3\xA9.QEB", "ANNECY_.TXT", "Annecy_\xC3\xA9t\xC3\xA9.txt"},
      // A base name without a lower-case letter keeps the stored case.
      {"README.QEB", "README.MD", "README.MD"},
      {"2026.QEB", "2026.TXT", "2026.TXT"},
      {"\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8.QEB", "\xE5\xA0\xB1\xE5\x91\x8A.DOC",
       "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8.DOC"},
      // The second byte of a double-byte character is no letter to lower.
      {"x.QEB",
       "X.\x82"
       "A",
       "x.\x82"
       "A"},
      {"\x82"
       "ab.QEB",
       "\x82"
       "aB.TXT",
       "\x82"
       "ab.txt"},
      // A renamed container, or one that holds another name.
      {"renamed.QEB", "REPORT.TXT", std::nullopt},
      {"repo.QEB", "REPORT.TXT", std::nullopt},
      {"reports.QEB", "REPORT.TXT", std::nullopt},
      {"report.QEB", "report.txt", std::nullopt},  // not upper case: qeb never stored it
      {"report.QEB", "SUB/REPORT.TXT", std::nullopt},
      {".QEB", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(longNameOf(c.container, c.stored), c.longName) << c.container << " " << c.stored;
  }
}

}  // namespace
}  // namespace qeb
