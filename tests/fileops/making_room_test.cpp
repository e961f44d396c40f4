// Set-aside inputs, backups and the checks before an output is created.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileops/making_room.hpp"
#include "fileops/output_paths.hpp"
#include "platform/file_status.hpp"
#include "support/files.hpp"
#include "support/special_files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::fileExists;
using test::readText;
using test::TempDir;
using test::writeText;

// File operations, in a directory of their own.
class NamesOnDisk : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir / name; }
  // The path has to be set before holding() reads it, and holding() is handed the name field still
  // empty, to fill in the entry's name within that directory.
  InputPlace place(const std::string& name) const {
    InputPlace input;
    input.path = at(name);
    input.directory = Directory::holding(input.path, input.name);
    return input;
  }
  // The entry "x" serves just to reach the directory and need not exist; the name that holding()
  // wants to hand back is dropped.
  Directory here() const {
    std::string name;
    return Directory::holding(at("x"), name);
  }
  TempDir dir;
};

// What the output name itself is, a link not followed, as the output's
// preparation finds it before the input is set aside.
FileIdentity linkIdentityOf(const std::string& path) {
  FileStatus status;
  // A name with no file behind it, such as a.QEB in the first set-aside test, gives a default
  // identity instead of an error.
  return linkStatus(path, status) ? status.identity : FileIdentity();
}

TEST_F(NamesOnDisk, SetAsideMovesTheInputOutOfItsOutputsWay) {
  writeText(at("X.QEB"), "plain");
  writeText(at("a.txt"), "alpha");
  bool temporary = false;

  InputPlace input = place("a.txt");
  // Nothing exists at a.QEB, so the input is in nobody's way and both the place and the flag must
  // come back untouched.
  EXPECT_EQ(setAsideInput(input, identityOf(at("a.txt")), at("a.QEB"), linkIdentityOf(at("a.QEB")), temporary),
            SetAsideResult::notNeeded);
  EXPECT_EQ(input.path, at("a.txt"));
  EXPECT_FALSE(temporary);

  input = place("X.QEB");
  // The output is spelled with an extra "/./", so its text differs from the input's path although
  // both lead to one file; comparing the strings alone would miss the clash.
  EXPECT_EQ(setAsideInput(input, identityOf(at("X.QEB")), (dir.path() / "." / "X.QEB").string(),
                          linkIdentityOf((dir.path() / "." / "X.QEB").string()), temporary),
            SetAsideResult::done);
  // Path and name must both follow the file to X.$$$, because the input is still to be read after
  // its old name has been freed for the output.
  EXPECT_EQ(input.path, at("X.$$$"));
  EXPECT_EQ(input.name, "X.$$$");
  EXPECT_TRUE(temporary);
  EXPECT_EQ(readText(at("X.$$$")), "plain");
  EXPECT_FALSE(fileExists(at("X.QEB")));
}

TEST_F(NamesOnDisk, SetAsideNeverTakesALeftoverOrMovesOnlyALink) {
  // A leftover of an earlier run.
  writeText(at("X.QEB"), "plain");
  writeText(at("X.$$$"), "leftover");
  // A link to the output's own file: moving it would leave the data there.
  writeText(at("out.QEB"), "data");
  if (!test::makeSymlink("out.QEB", at("in.txt"))) GTEST_SKIP() << test::kNoSymlinks;
  // The first pair fails because X.$$$ is already taken, the second because in.txt is merely a
  // link to out.QEB.
  for (auto [in, out] : {std::pair{"X.QEB", "X.QEB"}, std::pair{"in.txt", "out.QEB"}}) {
    SCOPED_TRACE(in);
    InputPlace input = place(in);
    bool temporary = false;
    EXPECT_EQ(setAsideInput(input, identityOf(at(in)), at(out), linkIdentityOf(at(out)), temporary),
              SetAsideResult::failed);
    // A failed attempt has to leave the place usable as it was, and the flag false, so that no
    // file counts as a temporary one.
    EXPECT_EQ(input.path, at(in));
    EXPECT_FALSE(temporary);
  }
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
  // Unlike in.txt above, the link itself bears the output's name here, so renaming the link is
  // enough to free that name and data.bin stays where it is.
  EXPECT_EQ(setAsideInput(input, identityOf(at("X.QEB")), at("X.QEB"), linkIdentityOf(at("X.QEB")), temporary),
            SetAsideResult::done);
  EXPECT_TRUE(fs::is_symlink(at("X.$$$")));
  // The link's target is relative, and it still resolves because the new name is in the same
  // directory.
  EXPECT_EQ(readText(at("X.$$$")), "data");
  EXPECT_FALSE(fileExists(at("X.QEB")));
}

TEST_F(NamesOnDisk, BackupsOldThenZeroThenLeftInPlace) {
  const Directory d = here();
  EXPECT_EQ(backUpExisting(d, "x.QEB"), BackupResult::noFile);
  // Each round creates x.QEB anew: "first" goes to x.OLD, "second" finds that taken and goes to
  // x.000, and "third" finds both taken and stays.
  for (const char* version : {"first", "second", "third"}) {
    writeText(at("x.QEB"), version);
    BackupResult result = backUpExisting(d, "x.QEB");
    if (std::string(version) == "third") {
      EXPECT_EQ(result, BackupResult::leftInPlace);
      EXPECT_EQ(readText(at("x.QEB")), "third");
    } else {
      EXPECT_EQ(result, BackupResult::movedAside) << version;
      EXPECT_FALSE(fileExists(at("x.QEB")));
    }
  }
  EXPECT_EQ(readText(at("x.OLD")), "first");
  EXPECT_EQ(readText(at("x.000")), "second");
}

TEST_F(NamesOnDisk, BackupMovesOnlyFilesAndLinksAndALinkItself) {
  const Directory d = here();
  fs::create_directory(at("safe"));
  if (!test::makeFifo(at("pipe"))) GTEST_SKIP() << test::kNoFifos;
  writeText(at("target.doc"), "target");
  if (!test::makeSymlink("target.doc", at("link.QEB"))) GTEST_SKIP() << test::kNoSymlinks;
  // A directory or a pipe is reported as leftInPlace, the same result as when both backup names
  // are taken.
  EXPECT_EQ(backUpExisting(d, "safe"), BackupResult::leftInPlace);
  EXPECT_EQ(backUpExisting(d, "pipe"), BackupResult::leftInPlace);
  EXPECT_TRUE(fs::is_directory(at("safe")));
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
  EXPECT_FALSE(fileExists(at("safe.OLD")));
  EXPECT_FALSE(fileExists(at("pipe.OLD")));

  EXPECT_EQ(backUpExisting(d, "link.QEB"), BackupResult::movedAside);
  EXPECT_TRUE(fs::is_symlink(at("link.OLD")));
  EXPECT_EQ(readText(at("target.doc")), "target");
  EXPECT_FALSE(fileExists(at("target.OLD")));
}

TEST_F(NamesOnDisk, BackupThatCannotBeRenamedSaysSo) {
  // The longest name a directory entry can hold has no room for ".OLD".
  const std::string name(255, 'n');
  writeText(at(name), "kept");
  // The name has no extension to replace, so the backup name would need 255 + 4 = 259 characters
  // and the rename fails, which is told apart from leftInPlace.
  EXPECT_EQ(backUpExisting(here(), name), BackupResult::cannotMove);
  EXPECT_EQ(readText(at(name)), "kept");
}

TEST_F(NamesOnDisk, CheckRoomFindsTheInputAndEarlierOutputs) {
  writeText(at("a.txt"), "alpha");
  writeText(at("b.QEB"), "earlier output");
  // Writing to a.QEB would overwrite the input through the hard link, though the two names have
  // nothing in common but the identity.
  fs::create_hard_link(at("a.txt"), at("a.QEB"));
  const FileIdentity input = identityOf(at("a.txt"));
  // Without a known identity the comparisons below would prove nothing, so the test stops here.
  ASSERT_TRUE(input.known());
  RunOutputs written;
  EXPECT_EQ(checkRoom(input, input, identityOf(at("b.QEB")), written), RoomCheck::clear);
  EXPECT_EQ(checkRoom(input, input, identityOf(at("new.QEB")), written), RoomCheck::clear);
  EXPECT_EQ(checkRoom(input, input, identityOf(at("a.QEB")), written), RoomCheck::reachesInput);
  // The second argument is what the input's name leads to now. It differs from the file that was
  // read, which is enough for reachesInput even though new.QEB does not exist.
  EXPECT_EQ(checkRoom(input, identityOf(at("b.QEB")), identityOf(at("new.QEB")), written), RoomCheck::reachesInput)
      << "an input name that no longer leads to the file read";

  written.files.push_back(identityOf(at("b.QEB")));
  EXPECT_EQ(checkRoom(input, input, identityOf(at("b.QEB")), written), RoomCheck::replacesRunOutput);
  // A rename keeps the identity, and since b.OLD still holds the old file, the new b.QEB is
  // certain to get a different one.
  fs::rename(at("b.QEB"), at("b.OLD"));
  writeText(at("b.QEB"), "someone else's");
  EXPECT_EQ(checkRoom(input, input, identityOf(at("b.QEB")), written), RoomCheck::clear);
  EXPECT_EQ(checkRoom(input, input, identityOf(at("b.OLD")), written), RoomCheck::replacesRunOutput)
      << "an earlier output is known under its backup name too";
}

}  // namespace
}  // namespace qeb
