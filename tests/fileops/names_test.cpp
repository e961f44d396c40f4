// Output names, set-aside inputs, backups and the checks before an output
// is created.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "derive_cases.hpp"
#include "fileops/names.hpp"
#include "support/files.hpp"
#include "support/special_files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::fileExists;
using test::readText;
using test::TempDir;
using test::writeText;

// One fixture serves the three tables below; each DeriveCase in them becomes a test of its own, so
// one wrong path does not hide the others.
class DeriveOutputPath : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveOutputPath, PutsTheOutputWhereTheModeAndTheOptionsSay) {
  const DeriveCase& c = GetParam();
  // In the tables a case reads: description, kind, input, -o, number of input files, restored
  // name, expected path. The comparison is textual, so "D/c.OUT" and "D//c.OUT" would count as
  // different.
  EXPECT_EQ(deriveOutputPath(c.kind, c.input, c.spec, c.fileCount, c.restored), c.expected);
}

// Stands for a run without -o. An empty -o string is a separate value, and the encryption table
// expects the same path from both.
const std::optional<std::string> kNoSpec;

// The directory and the extension of -o hold for any number of files, its base name for a single
// one. With three files "D/ALL.ENC" gives D/ and .ENC, and ALL is dropped: report.txt becomes
// D/report.ENC. A bare "NEW" changes the name for one file and nothing for two. In ".profile" the
// leading dot starts no extension, so .QEB is appended instead of replacing the whole name.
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

// No extension is added here and the container's directory is not used: "NEW" stays "NEW", and
// archive/X.QEB restores into the current directory. The restored name comes from the container,
// so just its last part counts; "../../EV.TXT" with -o "safe/" ends as safe/EV.TXT and cannot
// climb out.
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

INSTANTIATE_TEST_SUITE_P(
    HeaderlessDecryption, DeriveOutputPath,
    ::testing::Values(
        DeriveCase{"beside the input", OutputKind::headerlessPlain, "dir/c.QEB", kNoSpec, 1, "", "dir/c.OUT"},
        DeriveCase{"a name with one file", OutputKind::headerlessPlain, "dir/c.QEB", "NEW", 1, "", "dir/NEW.OUT"},
        DeriveCase{"a directory only", OutputKind::headerlessPlain, "c.QEB", "D/", 1, "", "D/c.OUT"},
        DeriveCase{"ALL.QEB with several files", OutputKind::headerlessPlain, "c.bin", "D/ALL.QEB", 2, "", "D/c.QEB"}));

// In target the second string is the directory, the third the base name and the fourth the
// extension; an empty one means that the target has no say in that part.
struct MergeCase {
  const char* source;
  PathParts target;
  const char* defaultExtension;
  const char* expected;
};

// GoogleTest finds this by the argument's namespace and uses it to show a failing case; otherwise
// it would print the struct's raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.source << " -> " << c.expected; }

class MergeOutputPath : public ::testing::TestWithParam<MergeCase> {};

// The directory and base name fall back to the source, but the extension falls back to the
// default, so the .txt of dir/a.txt never reaches a result.
TEST_P(MergeOutputPath, FillsEmptyPartsFromTheSourceButNeverItsExtension) {
  const MergeCase& c = GetParam();
  EXPECT_EQ(mergeOutputPath(c.source, c.target, c.defaultExtension), c.expected);
}

// The separator and the dot are supplied where the target leaves them out, and not doubled where
// it has them: "out" and "Y" give out/b.Y, ".X" gives dir/a.X.
INSTANTIATE_TEST_SUITE_P(Parts, MergeOutputPath,
                         ::testing::Values(MergeCase{"dir/a.txt", {}, ".QEB", "dir/a.QEB"},
                                           MergeCase{"dir/a.txt", {"", "out/", "", ""}, ".QEB", "out/a.QEB"},
                                           MergeCase{"dir/a.txt", {"", "", "b", ""}, ".QEB", "dir/b.QEB"},
                                           MergeCase{"dir/a.txt", {"", "", "", ".X"}, ".QEB", "dir/a.X"},
                                           MergeCase{"dir/a.txt", {"", "out", "b", "Y"}, ".QEB", "out/b.Y"},
                                           MergeCase{"a", {}, ".OUT", "a.OUT"}));

// File operations, in a directory of their own.
class NamesOnDisk : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir / name; }
  // Gives an input as setAsideInput() takes it: the full path together with the open-ended pair of
  // its directory and the name within it. The path comes first, as holding() works from it.
  InputPlace place(const std::string& name) const {
    InputPlace input;
    input.path = at(name);
    input.directory = Directory::holding(input.path, input.name);
    return input;
  }
  // Backups are named relative to a directory, so these tests need the Directory alone; "x" is a
  // name to derive it from, and no such file is required.
  Directory here() const {
    std::string name;
    return Directory::holding(at("x"), name);
  }
  TempDir dir;
};

TEST_F(NamesOnDisk, SameFileByTextOrByIdentity) {
  writeText(at("x.QEB"), "x");
  writeText(at("other.QEB"), "o");
  fs::create_hard_link(at("x.QEB"), at("hard.QEB"));
  if (!test::makeSymlink("x.QEB", at("soft.QEB"))) GTEST_SKIP() << test::kNoSymlinks;
  // The two spellings differ as text, so equality has to come from the identity of the existing
  // file.
  EXPECT_TRUE(sameFile(at("x.QEB"), (dir.path() / "." / "x.QEB").string()));
  // This spelling climbs out of the directory and back in by its own name, once more with the same
  // file at the end.
  EXPECT_TRUE(sameFile(at("x.QEB"), (dir.path() / ".." / dir.path().filename() / "x.QEB").string()));
  EXPECT_TRUE(sameFile(at("x.QEB"), at("hard.QEB")));
  // A link counts as the file it leads to, which matters because writing through it would change
  // that file.
  EXPECT_TRUE(sameFile(at("soft.QEB"), at("x.QEB")));
  EXPECT_FALSE(sameFile(at("x.QEB"), at("other.QEB")));
  // Both spellings would be equal once the "." is removed. That they are not the same file here
  // shows that paths are not normalized before the text comparison.
  EXPECT_FALSE(sameFile(at("gone.txt"), (dir.path() / "." / "gone.txt").string())) << "no identity without a file";
}

// What the output name itself is, a link not followed, as the output's
// preparation finds it before the input is set aside.
FileIdentity linkIdentityOf(const std::string& path) {
  FileStatus status;
  // The default identity marks a name that does not exist yet, which is the usual state of an
  // output.
  return linkStatus(path, status) ? status.identity : FileIdentity();
}

TEST_F(NamesOnDisk, SetAsideMovesTheInputOutOfItsOutputsWay) {
  writeText(at("X.QEB"), "plain");
  writeText(at("a.txt"), "alpha");
  bool temporary = false;

  InputPlace input = place("a.txt");
  // The input and the output have different names and a.QEB does not exist, so there is nothing to
  // move.
  EXPECT_EQ(setAsideInput(input, identityOf(at("a.txt")), at("a.QEB"), linkIdentityOf(at("a.QEB")), temporary),
            SetAsideResult::notNeeded);
  EXPECT_EQ(input.path, at("a.txt"));
  EXPECT_FALSE(temporary);

  input = place("X.QEB");
  // Input and output are one file under two spellings. The input has to leave the name before the
  // output is created, or creating it would destroy the data still to be read.
  EXPECT_EQ(setAsideInput(input, identityOf(at("X.QEB")), (dir.path() / "." / "X.QEB").string(),
                          linkIdentityOf((dir.path() / "." / "X.QEB").string()), temporary),
            SetAsideResult::done);
  EXPECT_EQ(input.path, at("X.$$$"));
  EXPECT_EQ(input.name, "X.$$$");
  // The flag tells the caller that the input now has a temporary name.
  EXPECT_TRUE(temporary);
  EXPECT_EQ(readText(at("X.$$$")), "plain");
  EXPECT_FALSE(fileExists(at("X.QEB")));
}

TEST_F(NamesOnDisk, SetAsideNeverTakesALeftoverOrMovesOnlyALink) {
  // A leftover of an earlier run.
  writeText(at("X.QEB"), "plain");
  // With X.$$$ occupied the input has nowhere to go; the leftover must survive, as its contents
  // could be someone's data.
  writeText(at("X.$$$"), "leftover");
  // A link to the output's own file: moving it would leave the data there.
  writeText(at("out.QEB"), "data");
  if (!test::makeSymlink("out.QEB", at("in.txt"))) GTEST_SKIP() << test::kNoSymlinks;
  // Both pairs expect the same outcome for different reasons: a taken name for X.QEB, and for
  // in.txt a link whose move would not free out.QEB.
  for (auto [in, out] : {std::pair{"X.QEB", "X.QEB"}, std::pair{"in.txt", "out.QEB"}}) {
    SCOPED_TRACE(in);
    InputPlace input = place(in);
    bool temporary = false;
    EXPECT_EQ(setAsideInput(input, identityOf(at(in)), at(out), linkIdentityOf(at(out)), temporary),
              SetAsideResult::failed);
    EXPECT_EQ(input.path, at(in));
    EXPECT_FALSE(temporary);
  }
  // After the loop all names and contents must be as they were, so a move that was tried and half
  // undone would show up here.
  EXPECT_EQ(readText(at("X.QEB")), "plain");
  EXPECT_EQ(readText(at("X.$$$")), "leftover");
  EXPECT_EQ(readText(at("out.QEB")), "data");
  EXPECT_TRUE(fs::is_symlink(at("in.txt")));
  EXPECT_FALSE(fileExists(at("in.$$$")));
}

TEST_F(NamesOnDisk, SetAsideMovesALinkThatIsTheOutputsOwnName) {
  writeText(at("data.bin"), "data");
  if (!test::makeSymlink("data.bin", at("X.QEB"))) GTEST_SKIP() << test::kNoSymlinks;
  InputPlace input = place("X.QEB");
  bool temporary = false;
  // The identity passed for the output is that of the link, not of data.bin. This is what
  // separates the case from in.txt, where the output's name is the file itself.
  EXPECT_EQ(setAsideInput(input, identityOf(at("X.QEB")), at("X.QEB"), linkIdentityOf(at("X.QEB")), temporary),
            SetAsideResult::done);
  EXPECT_TRUE(fs::is_symlink(at("X.$$$")));
  EXPECT_EQ(readText(at("X.$$$")), "data");
  // The name must be free afterwards, so that a new X.QEB is created as a file and does not write
  // through the link into data.bin.
  EXPECT_FALSE(fileExists(at("X.QEB")));
}

TEST_F(NamesOnDisk, BackupsOldThenZeroThenLeftInPlace) {
  const Directory d = here();
  // With nothing to back up the result is noFile, which differs from movedAside and so tells that
  // no backup was made.
  EXPECT_EQ(backUpExisting(d, "x.QEB"), BackupResult::noFile);
  for (const char* version : {"first", "second", "third"}) {
    writeText(at("x.QEB"), version);
    BackupResult result = backUpExisting(d, "x.QEB");
    // By the third round x.OLD and x.000 are both in use. The existing file then keeps its name,
    // since overwriting a backup would lose an older version.
    if (std::string(version) == "third") {
      EXPECT_EQ(result, BackupResult::leftInPlace);
      EXPECT_EQ(readText(at("x.QEB")), "third");
    } else {
      EXPECT_EQ(result, BackupResult::movedAside) << version;
      EXPECT_FALSE(fileExists(at("x.QEB")));
    }
  }
  // The oldest version keeps .OLD: backups are not shifted along when another one is made.
  EXPECT_EQ(readText(at("x.OLD")), "first");
  EXPECT_EQ(readText(at("x.000")), "second");
}

TEST_F(NamesOnDisk, BackupMovesOnlyFilesAndLinksAndALinkItself) {
  const Directory d = here();
  fs::create_directory(at("safe"));
  if (!test::makeFifo(at("pipe"))) GTEST_SKIP() << test::kNoFifos;
  writeText(at("target.doc"), "target");
  if (!test::makeSymlink("target.doc", at("link.QEB"))) GTEST_SKIP() << test::kNoSymlinks;
  // Neither is a regular file or a link, so both keep their names and no .OLD entry may appear for
  // them.
  EXPECT_EQ(backUpExisting(d, "safe"), BackupResult::leftInPlace);
  EXPECT_EQ(backUpExisting(d, "pipe"), BackupResult::leftInPlace);
  EXPECT_TRUE(fs::is_directory(at("safe")));
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
  EXPECT_FALSE(fileExists(at("safe.OLD")));
  EXPECT_FALSE(fileExists(at("pipe.OLD")));

  // The link is renamed and its target is left alone: target.doc keeps its name and contents, and
  // no target.OLD appears.
  EXPECT_EQ(backUpExisting(d, "link.QEB"), BackupResult::movedAside);
  EXPECT_TRUE(fs::is_symlink(at("link.OLD")));
  EXPECT_EQ(readText(at("target.doc")), "target");
  EXPECT_FALSE(fileExists(at("target.OLD")));
}

TEST_F(NamesOnDisk, BackupThatCannotBeRenamedSaysSo) {
  // The longest name a directory entry can hold has no room for ".OLD".
  const std::string name(255, 'n');
  writeText(at(name), "kept");
  // cannotMove means that a rename was tried and failed, whereas leftInPlace means that none was
  // due or no backup name was free.
  EXPECT_EQ(backUpExisting(here(), name), BackupResult::cannotMove);
  EXPECT_EQ(readText(at(name)), "kept");
}

TEST_F(NamesOnDisk, CheckRoomFindsTheInputAndEarlierOutputs) {
  writeText(at("a.txt"), "alpha");
  writeText(at("b.QEB"), "earlier output");
  fs::create_hard_link(at("a.txt"), at("a.QEB"));
  const FileIdentity input = identityOf(at("a.txt"));
  ASSERT_TRUE(input.known());
  RunOutputs written;
  // The arguments are the file that was read, what its name leads to now, what the output's name
  // leads to, and the outputs of this run. An existing b.QEB is no obstacle while it is none of
  // these.
  EXPECT_EQ(checkRoom(input, input, identityOf(at("b.QEB")), written), RoomCheck::clear);
  EXPECT_EQ(checkRoom(input, input, identityOf(at("new.QEB")), written), RoomCheck::clear);
  // a.QEB is a second name of a.txt, so creating the output there would overwrite the input.
  EXPECT_EQ(checkRoom(input, input, identityOf(at("a.QEB")), written), RoomCheck::reachesInput);
  EXPECT_EQ(checkRoom(input, identityOf(at("b.QEB")), identityOf(at("new.QEB")), written), RoomCheck::reachesInput)
      << "an input name that no longer leads to the file read";

  // From here on b.QEB counts as written by this run, and the same call that was clear above must
  // now be refused.
  written.files.push_back(identityOf(at("b.QEB")));
  EXPECT_EQ(checkRoom(input, input, identityOf(at("b.QEB")), written), RoomCheck::replacesRunOutput);
  fs::rename(at("b.QEB"), at("b.OLD"));
  // The name is the same but the file is new, so it is clear; the recorded output is the one that
  // moved to b.OLD.
  writeText(at("b.QEB"), "someone else's");
  EXPECT_EQ(checkRoom(input, input, identityOf(at("b.QEB")), written), RoomCheck::clear);
  EXPECT_EQ(checkRoom(input, input, identityOf(at("b.OLD")), written), RoomCheck::replacesRunOutput)
      << "an earlier output is known under its backup name too";
}

}  // namespace
}  // namespace qeb
