// What holding a folder and making a new file mean on Windows: the held
// folder cannot be moved away, the file in the making opens for nobody
// else, and device and stream names are no files of a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// Keeps the name of the last entry walked, so the result is the only name just where the folder
// holds one file; an empty folder gives an empty string.
std::string onlyEntryOf(const fs::path& dir) {
  std::string name;
  for (const auto& entry : fs::directory_iterator(dir)) name = entry.path().filename().string();
  return name;
}

TEST(HeldFolder, CannotBeMovedAwayWhileHeld) {
  TempDir dir;
  fs::create_directory(dir.path() / "work");
  // Taking the error as a value keeps the refused rename from throwing; a rename that succeeds
  // clears it, so it can serve twice.
  std::error_code error;
  {
    std::string name;
    // The path is split: "work" is held and "out" comes back in name, though no such file exists.
    // The handle lives only to the end of this block, which is what frees the folder for the
    // second rename.
    const Directory held = Directory::holding(dir / "work\\out", name);
    ASSERT_TRUE(held.isOpen());
    EXPECT_EQ(name, "out");
    fs::rename(dir.path() / "work", dir.path() / "moved", error);
    EXPECT_TRUE(error) << "the held folder was renamed";
    EXPECT_TRUE(fs::is_directory(dir.path() / "work"));
  }
  fs::rename(dir.path() / "work", dir.path() / "moved", error);
  EXPECT_FALSE(error) << "released, the folder moves: " << error.message();
}

TEST(NewFileOnWindows, OpensForNobodyElseUntilPublished) {
  TempDir dir;
  std::string name;
  const Directory held = Directory::holding(dir / "out", name);
  NewFile file = NewFile::create(held);
  ASSERT_TRUE(file.isOpen());
  writeAll(file, "private");
  // Read before publishing, while the temporary name is the sole entry of the folder.
  const std::string temporary = onlyEntryOf(dir.path());
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  ASSERT_EQ(temporary.rfind(".qeb-", 0), 0u) << temporary;
  EXPECT_FALSE(std::ifstream(dir.path() / temporary).is_open()) << "another handle on the file in the making";
  ASSERT_EQ(file.publish("out"), PublishResult::done);
  // The NewFile object is still alive here: publishing, not its destruction, opens the file to
  // others.
  EXPECT_EQ(readText(dir / "out"), "private") << "published, it opens for others";
  EXPECT_TRUE(file.identity().known());
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(NewFileOnWindows, DeviceAndStreamNamesAreNoFilesOfAFolder) {
  TempDir dir;
  std::string name;
  // Neither lower case nor an extension makes these ordinary names: "con.txt" is refused as "NUL"
  // is.
  for (const char* path : {"NUL", "con.txt", "COM1.QEB", "lpt9"}) {
    EXPECT_FALSE(Directory::holding(dir / path, name).isOpen()) << path;
  }
  const Directory held = Directory::holding(dir / "out", name);
  ASSERT_TRUE(held.isOpen());
  FileStatus status;
  EXPECT_FALSE(held.status("NUL", status));
  for (const char* target : {"aux.log", "out:stream", "prn"}) {
    // Creating succeeds because no target name is given yet; the name is judged in publish. Each
    // file is destroyed at the end of its pass, so the count below would show a temporary left
    // behind.
    NewFile file = NewFile::create(held);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.publish(target), PublishResult::failed) << target;
  }
  EXPECT_EQ(entries(dir.path()), 0u) << "nothing was made or left";
}

}  // namespace
}  // namespace qeb
