// The rename that never replaces, and what a file's status tells.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::fileExists;
using test::readText;
using test::TempDir;
using test::writeText;

TEST(RenameNoReplace, RenamesOnlyOntoAFreeName) {
  TempDir dir;
  writeText(dir / "a", "alpha");
  writeText(dir / "b", "beta");
  // The second name gives the case where source and target are already the same file.
  fs::create_hard_link(dir / "a", dir / "a2");

  EXPECT_EQ(renameNoReplace(dir / "a", dir / "b"), RenameResult::targetExists);
  // A plain POSIX rename between two links of one file reports success and does nothing; here the
  // target counts as taken, and so does a name renamed onto itself.
  EXPECT_EQ(renameNoReplace(dir / "a", dir / "a2"), RenameResult::targetExists) << "two names of one file";
  EXPECT_EQ(renameNoReplace(dir / "a", dir / "a"), RenameResult::targetExists);
  EXPECT_EQ(readText(dir / "a"), "alpha");
  EXPECT_EQ(readText(dir / "b"), "beta");

  EXPECT_EQ(renameNoReplace(dir / "a", dir / "c"), RenameResult::done);
  EXPECT_FALSE(fileExists(dir / "a"));
  EXPECT_EQ(readText(dir / "c"), "alpha");

  EXPECT_EQ(renameNoReplace(dir / "missing", dir / "d"), RenameResult::failed);
  // A missing parent folder is a failure, not a taken name, and the source keeps its name and
  // contents.
  EXPECT_EQ(renameNoReplace(dir / "c", dir / "no/such/dir"), RenameResult::failed);
  EXPECT_EQ(readText(dir / "c"), "alpha");
}

TEST(RenameNoReplace, MovesASymbolicLinkNotItsTarget) {
  TempDir dir;
  writeText(dir / "target", "t");
  // The link's text is relative, so it is resolved from the folder the link is in. Where links
  // cannot be made the test is skipped, not failed.
  if (!test::makeSymlink("target", dir / "link")) GTEST_SKIP() << test::kNoSymlinks;
  EXPECT_EQ(renameNoReplace(dir / "link", dir / "moved"), RenameResult::done);
  EXPECT_TRUE(fs::is_symlink(dir / "moved"));
  EXPECT_EQ(readText(dir / "target"), "t");
}

TEST(FileStatus, TellsLinksFromTheFilesTheyLeadTo) {
  TempDir dir;
  writeText(dir / "file", "12345");
  fs::create_hard_link(dir / "file", dir / "second");
  if (!test::makeSymlink("file", dir / "soft")) GTEST_SKIP() << test::kNoSymlinks;

  // One file seen three ways: through the soft link, as the link itself, and from an open handle
  // on its other hard link.
  FileStatus followed, itself, viaOpen;
  ASSERT_TRUE(fileStatus(dir / "soft", followed));
  ASSERT_TRUE(linkStatus(dir / "soft", itself));
  EXPECT_TRUE(followed.regular);
  EXPECT_FALSE(followed.symbolicLink);
  EXPECT_EQ(followed.size, 5);
  // The two hard links "file" and "second" count; the symbolic link adds none.
  EXPECT_EQ(followed.links, 2u);
  EXPECT_TRUE(itself.symbolicLink);
  EXPECT_FALSE(itself.regular);

  File file(dir / "second", OpenMode::read);
  ASSERT_TRUE(file.status(viaOpen));
  EXPECT_TRUE(viaOpen.identity == followed.identity);
  EXPECT_FALSE(itself.identity == followed.identity) << "a link is a file of its own";
  FileStatus missing;
  EXPECT_FALSE(fileStatus(dir / "missing", missing));
  // The failed lookup leaves the identity unknown. As it does not even equal itself, two failed
  // lookups cannot pass for one file.
  EXPECT_FALSE(missing.identity == missing.identity) << "an unknown identity equals nothing";
}

}  // namespace
}  // namespace qeb
