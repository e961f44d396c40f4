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
