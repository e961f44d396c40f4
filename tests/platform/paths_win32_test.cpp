// Paths on Windows: a drive letter and colon may lead, and '/' and '\'
// both separate directories.
#include <gtest/gtest.h>

#include "path_cases.hpp"

namespace qeb {
namespace {

TEST(WindowsPaths, DrivesAndBothSeparators) {
  const PathCase cases[] = {
      {"D:\\SAFE\\ALL.QEB", {"D:", "\\SAFE\\", "ALL", ".QEB"}},
      {"C:NAME", {"C:", "", "NAME", ""}},
      {"back\\slash.txt", {"", "back\\", "slash", ".txt"}},
      {"a:b.txt", {"a:", "", "b", ".txt"}},
      {"x\\/y.c", {"", "x\\/", "y", ".c"}},
  };
  expectSplitsAndJoinsBack(cases);
}

TEST(WindowsPaths, ADirectoryTakesABackslash) {
  EXPECT_EQ(joinPath({"", "out\\", "x", ".QEB"}), "out\\x.QEB");
  EXPECT_EQ(asDirectoryPath("C:\\work\\backup"), "C:\\work\\backup\\");
  EXPECT_EQ(asDirectoryPath("out/"), "out/");
  EXPECT_EQ(asDirectoryPath("out\\"), "out\\");
  EXPECT_EQ(asDirectoryPath(""), "");
}

}  // namespace
}  // namespace qeb
