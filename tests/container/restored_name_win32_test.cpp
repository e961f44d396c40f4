// Stored names on Windows: what a Windows file name cannot hold is made a
// name it can, and the caller is told.
#include <gtest/gtest.h>

#include "container/header.hpp"
#include "restored_name_cases.hpp"

namespace qeb {
namespace {

using namespace std::string_literals;

TEST(RestorableName, BecomesANameWindowsCanHold) {
  const NameCase cases[] = {
      {"C:X.TXT", "C_X.TXT", true},  // never a drive or a stream
      {"A\\B\\C", "C"},
      {"..\\", std::nullopt},
      {"D/C:X", "C_X", true},
      {"1:X", "1_X", true},
      {"A<B>|\"*?.TXT", "A_B_____.TXT", true},
      {"A\x01\x1f\x7f"
       "B",
       "A___B", true},
      {"X\0Y"s, "X_Y", true},
      {"MEETING ", "MEETING", true},
      {"NOTES. .", "NOTES", true},
      {"AUX.TXT", "_AUX.TXT", true},
      {"con", "_con", true},
      {"LPT9.LOG", "_LPT9.LOG", true},
      {"NUL .TXT", "_NUL .TXT", true},
      {"COM0.TXT", "_COM0.TXT", true},
      {"COM\xC2\xB9", "_COM\xC2\xB9", true},
      {"COMX.TXT", "COMX.TXT"},
      {"CONFIG.SYS", "CONFIG.SYS"},
      {"A.B.C", "A.B.C"},
      {"...", std::nullopt},
      {"C:", "C_", true},
  };
  expectRestoredNames(cases);
}

TEST(StoredName, IsTheLastElementAfterADriveAndEitherSeparator) {
  EXPECT_EQ(storedNameOf("a:b.txt"), "B.TXT");
  EXPECT_EQ(storedNameOf("back\\slash.txt"), "SLASH.TXT");
  EXPECT_EQ(storedNameOf("D:\\X\\y.qeb"), "Y.QEB");
}

}  // namespace
}  // namespace qeb
