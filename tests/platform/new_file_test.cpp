// New files published whole, and the directory handle every name of one
// file's work goes through, in both forms a new file can take.
#include <gtest/gtest.h>

#include <filesystem>

#include "new_files.hpp"
#include "platform/directory.hpp"
#include "platform/new_file.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::NewFiles;
using test::readText;
using test::TempDir;
using test::writeAll;
using test::writeText;

TEST_P(NewFiles, NothingShowsUnderTheNameUntilPublished) {
  // Only the folder of this path is held; "x" is never created and does not enter the counts.
  Directory d = open(dir / "x");
  // A file already there makes the expected count two: "before" and the published "out".
  writeText(dir / "before", "b");
  {
    // The inner block destroys the NewFile before the entries are counted, so a temporary name
    // that outlived it would be seen.
    NewFile file = NewFile::create(d, GetParam());
    ASSERT_TRUE(file.isOpen());
    writeAll(file, "contents");
    EXPECT_FALSE(test::fileExists(dir / "out"));
    EXPECT_TRUE(file.file().sync());
    ASSERT_EQ(file.publish("out"), PublishResult::done);
    EXPECT_EQ(readText(dir / "out"), "contents");
  }
  EXPECT_EQ(entries(dir.path()), 2u) << "no temporary name left";
}

TEST_P(NewFiles, ANameTakenMeanwhileIsNeverReplaced) {
  Directory d = open(dir / "x");
  writeText(dir / "target", "someone else's");
  const bool linked = test::makeSymlink("target", dir / "link");
  for (const char* name : {"target", "link"}) {
    // Without symbolic links the name "link" would be free and publishing would succeed, so that
    // case is left out.
    if (!linked && std::string(name) == "link") continue;
    SCOPED_TRACE(name);
    NewFile file = NewFile::create(d, GetParam());
    writeAll(file, "mine");
    // A link counts as a taken name in its own right; it is neither followed nor replaced.
    EXPECT_EQ(file.publish(name), PublishResult::nameTaken);
  }
  EXPECT_EQ(readText(dir / "target"), "someone else's");
  if (linked) {
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
  }
  // Both unpublished files are gone by now, leaving the target and, where it could be made, the
  // link.
  EXPECT_EQ(entries(dir.path()), linked ? 2u : 1u) << "a file not published leaves nothing";
}

TEST_P(NewFiles, ReplacesInOneStepOnlyTheFileExpected) {
  Directory d = open(dir / "x");
  writeText(dir / "old", "old version");
  // This second name keeps the old contents in reach. Had the new text been written into the
  // existing file, it would show here too.
  fs::create_hard_link(dir / "old", dir / "other name");
  FileStatus old;
  ASSERT_TRUE(d.linkStatus("old", old));

  NewFile stranger = NewFile::create(d, GetParam());
  writeAll(stranger, "not expected");
  FileStatus otherStatus;
  writeText(dir / "other", "other");
  ASSERT_TRUE(d.linkStatus("other", otherStatus));
  // The file found under "other" is not the one whose identity was passed, so it is treated as
  // someone else's and kept.
  EXPECT_EQ(stranger.publishReplacing("other", old.identity), PublishResult::nameTaken);
  EXPECT_EQ(readText(dir / "other"), "other");

  NewFile file = NewFile::create(d, GetParam());
  writeAll(file, "new version");
  // The identity matches, so the name "old" moves to the new file while "other name" keeps the old
  // one.
  ASSERT_EQ(file.publishReplacing("old", old.identity), PublishResult::done);
  EXPECT_EQ(readText(dir / "old"), "new version");
  EXPECT_EQ(readText(dir / "other name"), "old version") << "replaced, never written through";

  NewFile late = NewFile::create(d, GetParam());
  writeAll(late, "into a free name");
  // With nothing under the name there is nothing to compare, and the file is published as onto any
  // free name.
  EXPECT_EQ(late.publishReplacing("gone", old.identity), PublishResult::done);
  EXPECT_EQ(readText(dir / "gone"), "into a free name");
}

// Runs each test of the fixture once per form, so both ways of making a file must keep the same
// promises.
INSTANTIATE_TEST_SUITE_P(Forms, NewFiles, ::testing::Values(NewFileForm::best, NewFileForm::temporaryName),
                         test::formName);

}  // namespace
}  // namespace qeb
