// Paths as every system splits them; each system's own syntax is in
// paths_posix_test.cpp and paths_win32_test.cpp.
#include <gtest/gtest.h>

#include "platform/paths.hpp"

namespace qeb {
namespace {

// A path and the four parts expected from it; joining the parts must give the path again.
struct SplitCase {
  const char* path;
  const char* drive;
  const char* directory;
  const char* base;
  const char* extension;
};

// GoogleTest finds this by the argument's namespace and prints the path for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.path; }

class SplitPath : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPath, GivesFourPartsThatJoinBack) {
  const SplitCase& c = GetParam();
  PathParts parts = splitPath(c.path);
  EXPECT_EQ(parts.drive, c.drive);
  EXPECT_EQ(parts.directory, c.directory);
  EXPECT_EQ(parts.base, c.base);
  EXPECT_EQ(parts.extension, c.extension);
  // Splitting must lose nothing: separators stay with the directory and the dot with the
  // extension.
  EXPECT_EQ(joinPath(parts), c.path);
}

// The last dot of the name starts the extension, so "archive.tar.gz" gives "archive.tar" and
// ".gz". A dot in a directory does not count, nor does one that leads the name, as in ".profile";
// a trailing dot is an extension by itself.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPath,
    ::testing::Values(SplitCase{"report.txt", "", "", "report", ".txt"},
                      SplitCase{"dir/sub/report.txt", "", "dir/sub/", "report", ".txt"},
                      SplitCase{"/abs/archive.tar.gz", "", "/abs/", "archive.tar", ".gz"},
                      SplitCase{"DATA", "", "", "DATA", ""}, SplitCase{"dir/", "", "dir/", "", ""},
                      SplitCase{"a.b/c", "", "a.b/", "c", ""}, SplitCase{".profile", "", "", ".profile", ""},
                      SplitCase{"home/.config.old", "", "home/", ".config", ".old"},
                      SplitCase{"name.", "", "", "name", "."},
                      // Long names stay whole: nothing is cut to eight and three.
                      SplitCase{"document-version-one.markdown", "", "", "document-version-one", ".markdown"}));

TEST(JoinPath, AddsTheSeparatorsThatAreMissing) {
  // Both the slash after "out" and the dot before "QEB" are added; parts that are empty or already
  // have theirs gain nothing.
  EXPECT_EQ(joinPath({"", "out", "x", "QEB"}), "out/x.QEB");
  EXPECT_EQ(joinPath({"", "", "", ".QEB"}), ".QEB");
  EXPECT_EQ(joinPath({"", "", "", ""}), "");
}

TEST(SamePathText, NeverTakesOneSpellingForAnother) {
  EXPECT_TRUE(samePathText("dir/x.QEB", "dir/x.QEB"));
  // Texts are compared, not files: "./" is not resolved, so a false answer does not prove two
  // different files.
  EXPECT_FALSE(samePathText("./x.QEB", "x.QEB"));
  EXPECT_FALSE(samePathText("x.QEB", "x.QEBB"));
  // These are the UTF-8 bytes of a small and a capital accented letter, which stay different on
  // every system.
  EXPECT_FALSE(samePathText("\xC3\xA9.txt", "\xC3\x89.txt"));
}

}  // namespace
}  // namespace qeb
