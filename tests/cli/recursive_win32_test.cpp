// --recursive on Windows: the folders below the one named are listed
// through the system's own enumeration, and their files keep their places
// below an output folder given with a backslash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/spawn_win32.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-k=00112233445566778899AABBCCDDEEFF";

WindowsResult qeb(const TempDir& dir, std::vector<std::string> args) {
  WindowsRun run;
  run.args = std::move(args);
  run.directory = dir.path().string();
  return runQebWindows(run);
}

TEST(WindowsRecursive, ATreeGoesIntoAnOutputFolderAndBackInTheSamePlaces) {
  TempDir dir;
  fs::create_directories(dir.path() / "tree" / "sub folder" / "deep");
  const std::vector<std::pair<std::string, Bytes>> files{
      {"tree/top.txt", randomBytes(100, 1)},
      {"tree/sub folder/my notes.txt", randomBytes(30000, 2)},
      {"tree/sub folder/deep/z.bin", randomBytes(7, 3)},
  };
  for (const auto& [name, bytes] : files) writeFile(dir.path() / name, bytes);
  fs::create_directory(dir.path() / "out");
  WindowsResult encrypted = qeb(dir, {"-e", "-m", kKey, "--recursive", "-oout\\", "tree"});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  for (const char* container : {"out/top.QEB", "out/sub folder/my notes.QEB", "out/sub folder/deep/z.QEB"})
    EXPECT_TRUE(fileExists(dir.path() / container)) << container;
  EXPECT_FALSE(fileExists(dir.path() / "tree/top.QEB"));

  // Decrypting takes only the containers: a plain file among them stays.
  writeText(dir.path() / "out/sub folder/readme.txt", "plain");
  fs::create_directory(dir.path() / "back");
  WindowsResult decrypted = qeb(dir, {"-d", "-m", kKey, "--recursive", "-o" + (dir.path() / "back").string() + "\\",
                                      (dir.path() / "out").string()});
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
  for (const auto& [name, bytes] : files) EXPECT_EQ(readFile(dir.path() / ("back/" + name.substr(5))), bytes) << name;
  EXPECT_FALSE(fileExists(dir.path() / "back/sub folder/readme.txt"));
}

}  // namespace
}  // namespace qeb::test
