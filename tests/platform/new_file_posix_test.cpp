// What new files and directory handles do with POSIX modes, links and
// FIFOs: private until told, the source's permissions without the special
// bits, a directory swapped for a link, FIFOs never waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "new_files.hpp"
#include "platform/directory.hpp"
#include "platform/new_file.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::readText;
using test::TempDir;
using test::writeAll;
using test::writeText;

// The same forms, for what only POSIX has.
class PosixNewFiles : public test::NewFiles {};

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777u;
}

TEST_P(PosixNewFiles, IsPrivateUntilToldOtherwise) {
  Directory d = open(dir / "x");
  NewFile file = NewFile::create(d, GetParam());
  ASSERT_TRUE(file.isOpen());
  ASSERT_EQ(file.publish("out"), PublishResult::done);
  EXPECT_EQ(modeOf(dir / "out"), 0600u);
}

TEST_P(PosixNewFiles, TakesPermissionsButNeverTheSpecialBits) {
  Directory d = open(dir / "x");
  struct Case {
    unsigned source;
    unsigned expected;
  };
  int n = 0;
  for (const Case c : {Case{0640, 0640}, Case{0755, 0755}, Case{04755, 0755}, Case{07777, 0777}, Case{0400, 0400}}) {
    SCOPED_TRACE(c.source);
    writeText(dir / "source", "s");
    ASSERT_EQ(::chmod((dir / "source").c_str(), c.source), 0);
    FileStatus source;
    ASSERT_TRUE(fileStatus(dir / "source", source));
    NewFile file = NewFile::create(d, GetParam());
    ASSERT_TRUE(file.takeAccessOf(source));
    const std::string name = "made" + std::to_string(n++);
    ASSERT_EQ(file.publish(name), PublishResult::done);
    EXPECT_EQ(modeOf(dir / name), c.expected);
  }
}

TEST_P(PosixNewFiles, TheDirectoryHandleIsNotRedirectedBySwappingThePath) {
  fs::create_directory(dir.path() / "work");
  fs::create_directory(dir.path() / "elsewhere");
  Directory d = open(dir / "work/out");
  NewFile file = NewFile::create(d, GetParam());
  writeAll(file, "output");
  // The directory of the path is moved away and a link put in its place.
  fs::rename(dir.path() / "work", dir.path() / "moved");
  fs::create_directory_symlink("elsewhere", dir.path() / "work");
  ASSERT_EQ(file.publish("out"), PublishResult::done);
  EXPECT_EQ(d.renameNoReplace("out", "out.OLD"), RenameResult::done);
  EXPECT_EQ(readText(dir / "moved/out.OLD"), "output");
  EXPECT_EQ(entries(dir.path() / "elsewhere"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, PosixNewFiles, ::testing::Values(NewFileForm::best, NewFileForm::temporaryName),
                         test::formName);

TEST(DirectoryHandle, OpensTheNameItselfForOverwritingNeverALink) {
  TempDir dir;
  writeText(dir / "file", "f");
  fs::create_symlink("file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string name;
  Directory d = Directory::holding(dir / "x", name);
  EXPECT_EQ(name, "x");
  bool refusedLink = false;
  EXPECT_TRUE(d.openToOverwrite("file", refusedLink).isOpen());
  EXPECT_FALSE(d.openToOverwrite("link", refusedLink).isOpen());
  EXPECT_TRUE(refusedLink);
  File pipe = d.openToOverwrite("pipe", refusedLink);  // no reader: refused at once, never waits
  EXPECT_FALSE(pipe.isOpen());
  EXPECT_FALSE(refusedLink);
  EXPECT_FALSE(Directory::holding(dir / "x/", name).isOpen()) << "a path that names no file";
}

}  // namespace
}  // namespace qeb
