// Stored names on a POSIX system: every byte but '/' can stand in a name;
// control bytes are shown as '?' and a DOS drive is dropped.
#include <gtest/gtest.h>

#include "restored_name_cases.hpp"

namespace qeb {
namespace {

using namespace std::string_literals;

TEST(RestorableName, TakesAnyBytesButControlBytesAndADrive) {
  const NameCase cases[] = {
      {"C:X.TXT", "X.TXT"},
      {"D/C:X", "X"},
      {"1:X", "1:X"},  // no drive letter
      {"WHAT?.TXT", "WHAT?.TXT"},
      {"AUX.TXT", "AUX.TXT"},
      {"MEETING ", "MEETING "},
      {"...", "..."},
      {"A\x01\x1f\x7f" "B", "A???B"},
      {"X\0Y"s, "X?Y"},
      {"C:", std::nullopt},
      {"C:..", std::nullopt},
  };
  expectRestoredNames(cases);
}

}  // namespace
}  // namespace qeb
