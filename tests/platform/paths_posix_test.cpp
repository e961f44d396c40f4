// Paths on a POSIX system: '/' alone separates directories, and no path
// starts with a drive; a colon or a backslash is a byte of a name.
#include <gtest/gtest.h>

#include "path_cases.hpp"

namespace qeb {
namespace {

TEST(PosixPaths, OnlyTheSlashSeparates) {
  const PathCase cases[] = {
      {"a:b.txt", {"", "", "a:b", ".txt"}},
      {"back\\slash.txt", {"", "", "back\\slash", ".txt"}},
      {"C:NAME", {"", "", "C:NAME", ""}},
      {"D:\\SAFE\\ALL.QEB", {"", "", "D:\\SAFE\\ALL", ".QEB"}},
      {"/dir/a:b.txt", {"", "/dir/", "a:b", ".txt"}},
      {"x\\/y.c", {"", "x\\/", "y", ".c"}},
  };
  expectSplitsAndJoinsBack(cases);
}

TEST(PosixPaths, ADirectoryTakesASlash) {
  EXPECT_EQ(joinPath({"", "out\\", "x", ".QEB"}), "out\\/x.QEB");
  EXPECT_EQ(asDirectoryPath("out"), "out/");
  EXPECT_EQ(asDirectoryPath("out/"), "out/");
  EXPECT_EQ(asDirectoryPath("out\\"), "out\\/");
  EXPECT_EQ(asDirectoryPath(""), "");
}

}  // namespace
}  // namespace qeb
