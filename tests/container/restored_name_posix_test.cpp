// Stored names on a POSIX system: every byte but '/' can stand in a name,
// so a colon or a backslash is stored and restored as it is; control bytes
// are shown as '?'.
#include <gtest/gtest.h>

#include "container/header.hpp"
#include "restored_name_cases.hpp"

namespace qeb {
namespace {

using namespace std::string_literals;

TEST(RestorableName, TakesAnyBytesButControlBytesAndSlashes) {
  const NameCase cases[] = {
      {"C:X.TXT", "C:X.TXT"},  // never a drive here
      {"D/C:X", "C:X"},
      {"A\\B\\C", "A\\B\\C"},
      {"..\\", "..\\"},
      {"1:X", "1:X"},  // no drive letter
      {"WHAT?.TXT", "WHAT?.TXT"},
      {"AUX.TXT", "AUX.TXT"},
      {"MEETING ", "MEETING "},
      {"...", "..."},
      {"A\x01\x1f\x7f"
       "B",
       "A???B"},
      {"X\0Y"s, "X?Y"},
      {"C:", "C:"},
      {"C:..", "C:.."},
  };
  expectRestoredNames(cases);
}

TEST(StoredName, KeepsAColonAndABackslash) {
  EXPECT_EQ(storedNameOf("a:b.txt"), "A:B.TXT");
  EXPECT_EQ(storedNameOf("back\\slash.txt"), "BACK\\SLA.TXT");
  EXPECT_EQ(storedNameOf("dir/C:x.txt"), "C:X.TXT");
  EXPECT_EQ(storedNameOf("D:\\X\\y.qeb"), "D:\\X\\Y.QEB");
}

}  // namespace
}  // namespace qeb
