// --recursive: a directory named is walked and its regular files treated
// as if named, links never followed, special files passed over, nothing
// the run writes taken as an input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/messages.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/special_files.hpp"
#include "support/tree.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-ktree key";
const MessageTable kMessages = builtInMessages();

bool isContainer(const fs::path& path) {
  const Bytes bytes = fileExists(path) ? readFile(path) : Bytes();
  return bytes.size() >= 5 && std::string(bytes.begin(), bytes.begin() + 5) == "QEB01";
}

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A tree of plain files with names in and out of byte order, blanks and a
// deep level; links to a file and a directory outside it, a link to its
// own parent (a loop), and a FIFO nobody writes to.
struct PlantedTree {
  TempDir dir;
  std::vector<std::pair<std::string, Bytes>> files{
      {"tree/b", randomBytes(100, 1)},
      {"tree/C", randomBytes(20000, 2)},
      {"tree/a file", randomBytes(3, 3)},
      {"tree/sub dir/x y.txt", randomBytes(5000, 4)},
      {"tree/sub dir/deep/z", randomBytes(1, 5)},
      {"tree/sub dir/deep/old.qeb.txt", randomBytes(7, 6)},
  };
  PlantedTree() {
    fs::create_directories(dir.path() / "tree/sub dir/deep");
    fs::create_directories(dir.path() / "outside");
    for (const auto& [name, bytes] : files) writeFile(dir.path() / name, bytes);
    writeText(dir.path() / "outside/secret", "not in the tree");
    EXPECT_TRUE(makeSymlink("../outside/secret", dir.path() / "tree/to file"));
    EXPECT_TRUE(makeSymlink("../outside", dir.path() / "tree/to dir"));
    EXPECT_TRUE(makeSymlink("..", dir.path() / "tree/sub dir/loop"));
    EXPECT_TRUE(makeFifo(dir.path() / "tree/sub dir/fifo"));
  }
  fs::path operator/(const std::string& name) const { return dir.path() / name; }
  std::string containerOf(const std::string& name) const {
    const fs::path p(name);
    return (p.parent_path() / p.stem()).string() + ".QEB";
  }
};

TEST(RecursiveTree, EncryptsEveryRegularFileAndNeverFollowsLinksOrOpensTheFifo) {
  PlantedTree t;
  const Tree outsideBefore = snapshotTree(t / "outside");
  RunResult r = runQeb(t.dir.path().string(), {"-e", "-m", kKey, "--recursive", "tree"});
  // The FIFO is told and passed over; the run is not held up by it.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, noticeLine(kMessages, kSlotSpecialFileInTree, "tree/sub dir/fifo")) << r.err;
  for (const auto& [name, bytes] : t.files) {
    EXPECT_TRUE(isContainer(t / t.containerOf(name))) << name;
    EXPECT_EQ(readFile(t / name), bytes) << name << ": the source stays";
  }
  EXPECT_EQ(describeDifference(outsideBefore, snapshotTree(t / "outside")), "");
  for (const char* none :
       {"tree/to file.QEB", "tree/to dir.QEB", "tree/sub dir/fifo.QEB", "tree/sub dir/loop", "outside/secret.QEB"})
    EXPECT_FALSE(fileExists(t / none) && !fs::is_symlink(t / none)) << none;
  EXPECT_TRUE(fs::is_fifo(t / "tree/sub dir/fifo"));
}

TEST(RecursiveTree, DecryptionAndListingTakeTheContainersInNameOrderDirectoryByDirectory) {
  PlantedTree t;
  ASSERT_EQ(runQeb(t.dir.path().string(), {"-e", "-m", "-s1", kKey, "--recursive", "tree"}).exitCode, 1);
  // -s1 wiped and removed each source that was treated, and nothing else:
  // the links stay, and what they lead to.
  for (const auto& [name, bytes] : t.files) EXPECT_FALSE(fileExists(t / name)) << name;
  EXPECT_TRUE(fs::is_symlink(t / "tree/to file"));
  EXPECT_TRUE(fs::is_symlink(t / "tree/to dir"));
  EXPECT_EQ(readText(t / "outside/secret"), "not in the tree");
  // A plain file among the containers is no input of a decryption or a listing.
  writeText(t / "tree/sub dir/notes", "plain");
  // Upper and lower case of the extension alike.
  fs::rename(t / "tree/b.QEB", t / "tree/b.qeb");

  RunResult listed = runQeb(t.dir.path().string(), {kKey, "--recursive", "tree"});
  EXPECT_EQ(listed.exitCode, 1) << listed.err;
  // Byte order within a directory (C before a before b), its files before
  // its directories, each directory whole before the next.
  // The listing shows the stored names in capitals.
  std::vector<std::string> order{" C ", " A FILE ", " B ", " X Y.TXT ", " OLD.QEB.TXT ", " Z "};
  std::size_t at = 0;
  for (const std::string& name : order) {
    const std::size_t found = listed.out.find(name, at);
    ASSERT_NE(found, std::string::npos) << name << " after offset " << at << " in\n" << listed.out;
    at = found;
  }
  EXPECT_EQ(listed.out.find("NOTES"), std::string::npos) << listed.out;

  RunResult back = runQeb(t.dir.path().string(), {"-d", "-m", "-s", kKey, "--recursive", "tree"});
  EXPECT_EQ(back.exitCode, 1) << back.err;
  for (const auto& [name, bytes] : t.files) {
    EXPECT_EQ(readFile(t / name), bytes) << name;
    EXPECT_FALSE(fileExists(t / t.containerOf(name))) << name << ": -s removed the container";
  }
  EXPECT_EQ(readText(t / "tree/sub dir/notes"), "plain");
}

// -oDIR/ takes the tree's directories below DIR, made as needed with only
// the owner's access (the umask may take more, never give).
TEST(RecursiveTree, AnOutputDirectoryGetsTheTreesPlacesMadeForTheOwnerOnly) {
  PlantedTree t;
  fs::create_directory(t / "out");
  const mode_t old = ::umask(027);
  RunResult r = runQeb(t.dir.path().string(), {"-e", "-m", kKey, "--recursive", "-oout/", "tree"});
  ::umask(old);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  for (const auto& [name, bytes] : t.files) {
    const std::string below = t.containerOf(name).substr(std::string("tree/").size());
    EXPECT_TRUE(isContainer(t / ("out/" + below))) << below;
    EXPECT_FALSE(fileExists(t / t.containerOf(name))) << name << ": nothing beside the input";
  }
  EXPECT_EQ(modeOf(t / "out/sub dir"), 0700u);
  EXPECT_EQ(modeOf(t / "out/sub dir/deep"), 0700u);

  // Back again into a second directory, the same places below it.
  fs::create_directory(t / "back");
  RunResult back = runQeb(t.dir.path().string(), {"-d", "-m", kKey, "--recursive", "-oback", "out"});
  EXPECT_EQ(back.exitCode, 0) << back.err;
  for (const auto& [name, bytes] : t.files)
    EXPECT_EQ(readFile(t / ("back/" + name.substr(std::string("tree/").size()))), bytes) << name;
}

// A directory of the output's place that is a link is not gone through,
// wherever it leads.
TEST(RecursiveTree, AnOutputPlaceThatIsALinkIsNotGoneThrough) {
  PlantedTree t;
  fs::create_directory(t / "out");
  ASSERT_TRUE(makeSymlink("../outside", t / "out/sub dir"));
  const Tree outsideBefore = snapshotTree(t / "outside");
  RunResult r = runQeb(t.dir.path().string(), {"-e", "-m", kKey, "--recursive", "-oout/", "tree"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("out/sub dir"), std::string::npos) << r.err;
  EXPECT_EQ(describeDifference(outsideBefore, snapshotTree(t / "outside")), "");
}

// Nothing the run writes is an input of it: the tree is listed whole
// before the first file is treated. A container holding a container,
// decrypted into a directory of the tree not yet reached, stays the inner
// container; backups the run makes beside the inputs are not encrypted.
TEST(RecursiveTree, TheRunsOwnOutputsAndBackupsAreNeverTakenAsInputs) {
  TempDir dir;
  fs::create_directories(dir.path() / "tree/a");
  fs::create_directories(dir.path() / "tree/z");
  writeText(dir.path() / "tree/a/inner", "innermost");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-s", kKey, "tree/a/inner"}).exitCode, 0);
  // tree/a/inner.QEB into a container whose stored name is INNER.QEB.
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-s", kKey, "-otree/a/outer.QEB", "tree/a/inner.QEB"}).exitCode,
            0);
  ASSERT_TRUE(isContainer(dir / "tree/a/outer.QEB"));

  RunResult r = runQeb(dir.path().string(), {"-d", "-m", kKey, "--recursive", "-otree/z/", "tree"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(isContainer(dir / "tree/z/a/INNER.QEB")) << "the inner container is an output, not an input";
  EXPECT_FALSE(fileExists(dir / "tree/z/a/INNER"));
  EXPECT_FALSE(fileExists(dir / "tree/z/z"));

  // Encrypting where earlier containers stand: they go to .OLD, and those
  // backups, made during the run, are not encrypted in turn.
  writeText(dir / "tree/a/plain", "plain");
  writeText(dir / "tree/z/plain", "plain too");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", kKey, "tree/a/plain", "tree/z/plain"}).exitCode, 0);
  RunResult again = runQeb(dir.path().string(), {"-e", "-m", kKey, "--recursive", "tree"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(fileExists(dir / "tree/a/plain.OLD"));
  EXPECT_TRUE(fileExists(dir / "tree/z/plain.OLD"));
  for (const char* none : {"tree/a/plain.OLD.QEB", "tree/z/plain.OLD.QEB", "tree/a/plain.QEB.OLD"})
    EXPECT_FALSE(fileExists(dir / none)) << none;
}

// --recursive comes only from the command line: a stored setting would
// turn every directory word into its whole tree. Without it a directory
// is no file to treat.
TEST(RecursiveTree, OnlyTheCommandLineWalksATree) {
  TempDir dir;
  fs::create_directories(dir.path() / "tree");
  writeText(dir / "tree/f", "data");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-e", "-m", kKey, "tree"};
  spec.environment = {{"QEB", "--recursive"}};
  RunResult stored = runQeb(spec);
  EXPECT_EQ(stored.exitCode, 1) << stored.err;
  EXPECT_NE(
      stored.err.find(noticeLine(kMessages, kSlotRecursiveOnlyOnCommandLine, "--recursive (in the variable QEB)")),
      std::string::npos)
      << stored.err;
  EXPECT_FALSE(fileExists(dir / "tree/f.QEB"));

  // A tree with nothing the mode takes is done, not refused.
  RunResult nothing = runQeb(dir.path().string(), {"-d", "-m", kKey, "--recursive", "tree"});
  EXPECT_EQ(nothing.exitCode, 0) << nothing.err;
  EXPECT_EQ(nothing.err, "");
}

}  // namespace
}  // namespace qeb::test
