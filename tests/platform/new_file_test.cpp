// New files published whole, and the directory handle every name of one
// file's work goes through, in both forms a new file can take.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/directory.hpp"
#include "platform/new_file.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::readText;
using test::TempDir;
using test::writeText;

std::size_t entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
  return n;
}

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777u;
}

void writeAll(NewFile& file, const std::string& text) {
  ASSERT_EQ(file.file().write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                             text.size())),
            text.size());
}

class NewFiles : public ::testing::TestWithParam<NewFileForm> {
 protected:
  Directory open(const std::string& path) {
    std::string name;
    Directory d = Directory::holding(path, name);
    EXPECT_TRUE(d.isOpen()) << path;
    return d;
  }
  TempDir dir;
};

TEST_P(NewFiles, NothingShowsUnderTheNameUntilPublished) {
  Directory d = open(dir / "x");
  writeText(dir / "before", "b");
  {
    NewFile file = NewFile::create(d, GetParam());
    ASSERT_TRUE(file.isOpen());
    writeAll(file, "contents");
    EXPECT_FALSE(test::fileExists(dir / "out"));
    EXPECT_TRUE(file.file().sync());
    ASSERT_EQ(file.publish("out"), PublishResult::done);
    EXPECT_EQ(readText(dir / "out"), "contents");
    EXPECT_EQ(modeOf(dir / "out"), 0600u) << "private until told otherwise";
  }
  EXPECT_EQ(entries(dir.path()), 2u) << "no temporary name left";
}

TEST_P(NewFiles, ANameTakenMeanwhileIsNeverReplaced) {
  Directory d = open(dir / "x");
  writeText(dir / "target", "someone else's");
  fs::create_symlink("target", dir / "link");
  for (const char* name : {"target", "link"}) {
    SCOPED_TRACE(name);
    NewFile file = NewFile::create(d, GetParam());
    writeAll(file, "mine");
    EXPECT_EQ(file.publish(name), PublishResult::nameTaken);
  }
  EXPECT_EQ(readText(dir / "target"), "someone else's");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(entries(dir.path()), 2u) << "a file not published leaves nothing";
}

TEST_P(NewFiles, ReplacesInOneStepOnlyTheFileExpected) {
  Directory d = open(dir / "x");
  writeText(dir / "old", "old version");
  fs::create_hard_link(dir / "old", dir / "other name");
  FileStatus old;
  ASSERT_TRUE(d.linkStatus("old", old));

  NewFile stranger = NewFile::create(d, GetParam());
  writeAll(stranger, "not expected");
  FileStatus otherStatus;
  writeText(dir / "other", "other");
  ASSERT_TRUE(d.linkStatus("other", otherStatus));
  EXPECT_EQ(stranger.publishReplacing("other", old.identity), PublishResult::nameTaken);
  EXPECT_EQ(readText(dir / "other"), "other");

  NewFile file = NewFile::create(d, GetParam());
  writeAll(file, "new version");
  ASSERT_EQ(file.publishReplacing("old", old.identity), PublishResult::done);
  EXPECT_EQ(readText(dir / "old"), "new version");
  EXPECT_EQ(readText(dir / "other name"), "old version") << "replaced, never written through";

  NewFile late = NewFile::create(d, GetParam());
  writeAll(late, "into a free name");
  EXPECT_EQ(late.publishReplacing("gone", old.identity), PublishResult::done);
  EXPECT_EQ(readText(dir / "gone"), "into a free name");
}

TEST_P(NewFiles, TakesPermissionsButNeverTheSpecialBits) {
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

TEST_P(NewFiles, TheDirectoryHandleIsNotRedirectedBySwappingThePath) {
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

INSTANTIATE_TEST_SUITE_P(Forms, NewFiles, ::testing::Values(NewFileForm::best, NewFileForm::temporaryName),
                         [](const auto& testInfo) {
                           return std::string(testInfo.param == NewFileForm::best ? "Unnamed" : "TemporaryName");
                         });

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
