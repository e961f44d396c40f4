// What Windows's own names do: letters without case, second links by
// identity, and every '/' word an option.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/command_line.hpp"
#include "platform/directory.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/paths.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::TempDir;
using test::writeText;

TEST(WindowsNames, LetterCaseLeadsToTheSameFile) {
  TempDir dir;
  writeText(dir / "report.txt", "plain");
  FileStatus lower, upper;
  ASSERT_TRUE(fileStatus(dir / "report.txt", lower));
  ASSERT_TRUE(fileStatus(dir / "REPORT.TXT", upper));
  // Both spellings must give one identity, since that is how two paths are known to lead to the
  // same file.
  EXPECT_EQ(upper.identity, lower.identity);
  // Another spelling of a taken name is taken: nothing moves.
  EXPECT_EQ(renameNoReplace(dir / "report.txt", dir / "REPORT.TXT"), RenameResult::targetExists);
  // The source is named in other letters than it was created with, and the result is read back in
  // a third spelling.
  EXPECT_EQ(renameNoReplace(dir / "REPORT.TXT", dir / "REPORT.OLD"), RenameResult::done);
  EXPECT_EQ(readText(dir / "report.old"), "plain");
}

TEST(WindowsNames, PathTextsCompareWithoutCase) {
  // The test creates no files of these names, so the answer rests on the text alone.
  EXPECT_TRUE(samePathText("dir/X.QEB", "DIR/x.qeb"));
  EXPECT_TRUE(samePathText("gone.txt", "GONE.TXT"));
  // Bytes beyond ASCII are compared as they are.
  EXPECT_FALSE(samePathText("\xC3\xA9.txt", "\xC3\x89.txt"));
}

TEST(WindowsNames, SecondLinksAreOneFile) {
  TempDir dir;
  writeText(dir / "file", "12345");
  fs::create_hard_link(dir / "file", dir / "second");
  FileStatus status, viaOpen;
  ASSERT_TRUE(fileStatus(dir / "file", status));
  EXPECT_TRUE(status.regular);
  EXPECT_EQ(status.size, 5);
  EXPECT_EQ(status.links, 2u);
  // Opened by the other name, so the identity from a handle is checked against the one from a
  // path.
  File file(dir / "second", OpenMode::read);
  ASSERT_TRUE(file.status(viaOpen));
  EXPECT_EQ(viaOpen.identity, status.identity);
  FileStatus other;
  // Same size and same bytes, yet a different identity: contents play no part in it.
  writeText(dir / "other", "12345");
  ASSERT_TRUE(fileStatus(dir / "other", other));
  EXPECT_FALSE(other.identity == status.identity);
}

TEST(WindowsNames, DevicesHaveNoIdentity) {
  FileStatus status;
  ASSERT_TRUE(fileStatus("NUL", status));
  EXPECT_FALSE(status.regular);
  EXPECT_TRUE(status.characterDevice);
  // A device is found, but its identity stays unknown and so equals nothing, itself included. Code
  // comparing identities therefore cannot take two devices for one file.
  EXPECT_FALSE(status.identity == status.identity);
}

TEST(WindowsNames, DevicesAreNeverWrittenAsFiles) {
  TempDir dir;
  // Bare names and names inside a real folder are both tried, since a folder in front or an
  // extension behind does not make a device name an ordinary file.
  for (const std::string& name : {std::string("NUL"), std::string("con"), dir / "NUL.TXT", dir / "com1.qeb"}) {
    for (OpenMode mode : {OpenMode::create, OpenMode::update}) EXPECT_FALSE(File(name, mode).isOpen()) << name;
  }
  EXPECT_TRUE(File("NUL", OpenMode::read).isOpen()) << "reading a device is left to the caller";
}

TEST(WindowsNames, PathsBeyondTheOldLimitWork) {
  TempDir dir;
  // A folder and names of over a hundred characters each: the paths pass
  // 260 characters.
  const fs::path folder = dir.path() / std::string(120, 'f');
  fs::create_directory(folder);
  const std::string first = (folder / (std::string(150, 'a') + ".txt")).string();
  const std::string second = (folder / (std::string(150, 'b') + ".QEB")).string();
  // The folder gives 120 characters, the separator 1 and the name 154, so 275 even before the
  // temporary directory's own path. The check stops the test if the paths ever become too short to
  // prove anything.
  ASSERT_GT(first.size(), 260u);
  File out(first, OpenMode::create);
  ASSERT_TRUE(out.isOpen());
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_EQ(out.write(bytes), 3u);
  // Set after the write, which would otherwise move the time on, and read back after the rename to
  // show that it lasts through both closing and renaming.
  EXPECT_TRUE(out.setModificationTime(1000000007));
  ASSERT_TRUE(out.close());
  FileStatus status;
  ASSERT_TRUE(fileStatus(first, status));
  EXPECT_EQ(status.size, 3);
  EXPECT_EQ(renameNoReplace(first, second), RenameResult::done);
  ASSERT_TRUE(fileStatus(second, status));
  EXPECT_EQ(status.modified, 1000000007);
  // The same through a folder held open: names joined to its long path.
  std::string name;
  // Splits the long path: the folder is held and name becomes the 154-character file name, which
  // the calls below use relative to the folder.
  const Directory held = Directory::holding(second, name);
  ASSERT_TRUE(held.isOpen());
  EXPECT_EQ(held.renameNoReplace(name, "third.QEB"), RenameResult::done);
  EXPECT_TRUE(held.remove("third.QEB"));
  // Only the return value counts here; status still has what the earlier lookup filled in.
  EXPECT_FALSE(held.status("third.QEB", status));
}

TEST(WindowsNames, EverySlashWordIsAnOption) {
  // A second slash makes no difference: "/tmp/c.txt" is an option just as "/s" is.
  for (const char* word : {"/s", "/e1", "/tmp/c.txt", "/o\\out\\"}) EXPECT_TRUE(slashWordIsOption(word)) << word;
}

}  // namespace
}  // namespace qeb
