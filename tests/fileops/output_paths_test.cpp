// Output paths: what each mode makes of an input, -o and the restored name,
// and when two paths name one file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "derive_cases.hpp"
#include "fileops/output_paths.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeText;

// The suite is bound to no mode: the kind is part of each case, and the tables below group the
// cases by it.
class DeriveOutputPath : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveOutputPath, PutsTheOutputWhereTheModeAndTheOptionsSay) {
  const DeriveCase& c = GetParam();
  // An equal string is required, not just a path to the same place, which is why "out//new.txt"
  // keeps its double slash. No file is needed for these cases.
  EXPECT_EQ(deriveOutputPath(c.kind, c.input, c.spec, c.fileCount, c.restored), c.expected);
}

// An absent -o, as opposed to an empty one; for dir/report.txt both lead to dir/report.QEB.
const std::optional<std::string> kNoSpec;

// A trailing separator decides how -o is read: "safe/" is a directory and gives safe/report.QEB,
// while "safe" is a base name and gives dir/safe.QEB. The input "X.QEB" yields its own name, a
// clash that the path derivation passes on instead of resolving.
INSTANTIATE_TEST_SUITE_P(
    Encryption, DeriveOutputPath,
    ::testing::Values(
        DeriveCase{"beside the input", OutputKind::encrypted, "report.txt", kNoSpec, 1, "", "report.QEB"},
        DeriveCase{"in the input's directory", OutputKind::encrypted, "dir/report.txt", kNoSpec, 1, "",
                   "dir/report.QEB"},
        DeriveCase{"no -o at all", OutputKind::encrypted, "dir/report.txt", "", 1, "", "dir/report.QEB"},
        DeriveCase{"a directory only", OutputKind::encrypted, "dir/report.txt", "safe/", 1, "", "safe/report.QEB"},
        DeriveCase{"a name with one file stays in the input's directory", OutputKind::encrypted, "dir/report.txt",
                   "NEW", 1, "", "dir/NEW.QEB"},
        DeriveCase{"a name is ignored with several files", OutputKind::encrypted, "dir/report.txt", "NEW", 2, "",
                   "dir/report.QEB"},
        DeriveCase{"ALL.QEB with several files", OutputKind::encrypted, "report.txt", "D/ALL.QEB", 2, "",
                   "D/report.QEB"},
        DeriveCase{"the -o extension with several files", OutputKind::encrypted, "report.txt", "D/ALL.ENC", 3, "",
                   "D/report.ENC"},
        DeriveCase{"a directory without separator is a base name", OutputKind::encrypted, "dir/report.txt", "safe", 1,
                   "", "dir/safe.QEB"},
        DeriveCase{"a container's own name", OutputKind::encrypted, "X.QEB", kNoSpec, 1, "", "X.QEB"},
        DeriveCase{"a long name kept whole", OutputKind::encrypted, "document-version-one.markdown", kNoSpec, 1, "",
                   "document-version-one.QEB"},
        DeriveCase{"a dot file", OutputKind::encrypted, "home/.profile", kNoSpec, 1, "", "home/.profile.QEB"},
        DeriveCase{"headerless encryption", OutputKind::encrypted, "report.txt", kNoSpec, 1, "", "report.QEB"}));

// With one file a name in -o is taken literally, without a default extension. With several,
// "D/ALL.QEB" supplies just the directory, and neither ALL nor .QEB reaches D/REPORT.TXT. A
// directory inside the restored name is cut off before that of -o is put in front.
INSTANTIATE_TEST_SUITE_P(
    DecryptionWithHeader, DeriveOutputPath,
    ::testing::Values(
        DeriveCase{"the restored name alone", OutputKind::restored, "X.QEB", kNoSpec, 1, "REPORT.TXT", "REPORT.TXT"},
        DeriveCase{"the current directory, not the container's", OutputKind::restored, "archive/X.QEB", kNoSpec, 1,
                   "REPORT.TXT", "REPORT.TXT"},
        DeriveCase{"a directory only", OutputKind::restored, "X.QEB", "safe/", 1, "REPORT.TXT", "safe/REPORT.TXT"},
        DeriveCase{"a name with one file, without extension", OutputKind::restored, "X.QEB", "NEW", 1, "REPORT.TXT",
                   "NEW"},
        DeriveCase{"a name exactly as written", OutputKind::restored, "X.QEB", "out//new.txt", 1, "REPORT.TXT",
                   "out//new.txt"},
        DeriveCase{"ALL.QEB with several files", OutputKind::restored, "X.QEB", "D/ALL.QEB", 2, "REPORT.TXT",
                   "D/REPORT.TXT"},
        DeriveCase{"a restored directory is dropped", OutputKind::restored, "X.QEB", kNoSpec, 1, "SUB/EVIL.TXT",
                   "EVIL.TXT"},
        DeriveCase{"a restored climb is dropped", OutputKind::restored, "X.QEB", "safe/", 1, "../../EV.TXT",
                   "safe/EV.TXT"},
        DeriveCase{"a name that is the input's", OutputKind::restored, "X.QEB", kNoSpec, 1, "X.QEB", "X.QEB"}));

// The restored name is empty in all four cases, so the input's base name is used: dir/c.QEB gives
// dir/c.OUT. Unlike in the table above, the input's directory is kept and "NEW" receives an
// extension.
INSTANTIATE_TEST_SUITE_P(
    HeaderlessDecryption, DeriveOutputPath,
    ::testing::Values(
        DeriveCase{"beside the input", OutputKind::headerlessPlain, "dir/c.QEB", kNoSpec, 1, "", "dir/c.OUT"},
        DeriveCase{"a name with one file", OutputKind::headerlessPlain, "dir/c.QEB", "NEW", 1, "", "dir/NEW.OUT"},
        DeriveCase{"a directory only", OutputKind::headerlessPlain, "c.QEB", "D/", 1, "", "D/c.OUT"},
        DeriveCase{"ALL.QEB with several files", OutputKind::headerlessPlain, "c.bin", "D/ALL.QEB", 2, "", "D/c.QEB"}));

// An empty target, written {}, leaves the directory and base name to the source and the extension
// to defaultExtension.
struct MergeCase {
  const char* source;
  PathParts target;
  const char* defaultExtension;
  const char* expected;
};

// Has to stay in the namespace of MergeCase, where GoogleTest looks it up to describe a case.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.source << " -> " << c.expected; }

class MergeOutputPath : public ::testing::TestWithParam<MergeCase> {};

// A target without an extension must get the default one; falling back to the source's could give
// the output the input's own path.
TEST_P(MergeOutputPath, FillsEmptyPartsFromTheSourceButNeverItsExtension) {
  const MergeCase& c = GetParam();
  EXPECT_EQ(mergeOutputPath(c.source, c.target, c.defaultExtension), c.expected);
}

// The cases set one part at a time and then several together. In the last one the source has
// neither directory nor extension, and "a" becomes a.OUT with no separator in front.
INSTANTIATE_TEST_SUITE_P(Parts, MergeOutputPath,
                         ::testing::Values(MergeCase{"dir/a.txt", {}, ".QEB", "dir/a.QEB"},
                                           MergeCase{"dir/a.txt", {"", "out/", "", ""}, ".QEB", "out/a.QEB"},
                                           MergeCase{"dir/a.txt", {"", "", "b", ""}, ".QEB", "dir/b.QEB"},
                                           MergeCase{"dir/a.txt", {"", "", "", ".X"}, ".QEB", "dir/a.X"},
                                           MergeCase{"dir/a.txt", {"", "out", "b", "Y"}, ".QEB", "out/b.Y"},
                                           MergeCase{"a", {}, ".OUT", "a.OUT"}));

// Paths of files, in a directory of their own.
class OutputPathsOnDisk : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir / name; }
  TempDir dir;
};

// Five files or names meet here: a plain file, a hard and a symbolic link to it, an unrelated
// file, and one that does not exist.
TEST_F(OutputPathsOnDisk, SameFileByTextOrByIdentity) {
  writeText(at("x.QEB"), "x");
  writeText(at("other.QEB"), "o");
  fs::create_hard_link(at("x.QEB"), at("hard.QEB"));
  if (!test::makeSymlink("x.QEB", at("soft.QEB"))) GTEST_SKIP() << test::kNoSymlinks;
  // The "." stays in the path as text, so the match rests on identity.
  EXPECT_TRUE(sameFile(at("x.QEB"), (dir.path() / "." / "x.QEB").string()));
  EXPECT_TRUE(sameFile(at("x.QEB"), (dir.path() / ".." / dir.path().filename() / "x.QEB").string()));
  // A hard link has a different name in every respect, and no cleaning up of paths could reveal
  // that it is the same file.
  EXPECT_TRUE(sameFile(at("x.QEB"), at("hard.QEB")));
  EXPECT_TRUE(sameFile(at("soft.QEB"), at("x.QEB")));
  EXPECT_FALSE(sameFile(at("x.QEB"), at("other.QEB")));
  // Identity needs an existing file. For a file that is gone just the text is left, and the two
  // spellings differ.
  EXPECT_FALSE(sameFile(at("gone.txt"), (dir.path() / "." / "gone.txt").string())) << "no identity without a file";
}

}  // namespace
}  // namespace qeb
