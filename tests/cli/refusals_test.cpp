// What qeb refuses to do, and that a refusal leaves every file as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

TEST(Refusals, FileTooLargeForTheHeaderIsPassedOverWithoutOutput) {
  TempDir dir;
  writeText(dir / "small", "small");
  { std::ofstream sparse(dir / "huge"); }
  // Growing an empty file to 2147483648 bytes (2^31) leaves a hole where the file system supports
  // it, so the test need not write 2 GiB of data.
  fs::resize_file(dir.path() / "huge", 2147483648ULL);  // one byte beyond the size field
  // The oversized file is named first, so a container for small proves that the refusal did not
  // end the run. The exit code still reports the file passed over.
  RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-kkey", "huge", "small"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("huge: is 2 GiB or larger"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir / "huge.QEB"));
  EXPECT_TRUE(fileExists(dir / "small.QEB")) << "the run goes on";
}

TEST(Refusals, HeaderWithARoundCountFealDoesNotDefine) {
  TempDir dir;
  writeText(dir / "a", "alpha");
  writeText(dir / "b", "bravo");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kkey", "a"}).exitCode, 0);
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kkey", "-a2", "b"}).exitCode, 0);
  // Both headers get the same bad count in byte 6. Only a.QEB must be refused: b was made with
  // -a2, whose mask has the FEAL-N bit (1) clear.
  for (const char* name : {"a.QEB", "b.QEB"}) {
    Bytes file = readFile(dir / name);
    file[6] = 7;  // an odd count
    writeFile(dir / name, file);
  }
  // The plain a and b still stand beside the containers, so decryption goes into an empty
  // directory, where a missing dec/a really means that nothing was written.
  fs::create_directory(dir.path() / "dec");
  RunResult r = runQeb(dir.path().string(), {"-d", "-m", "-kkey", "-odec/", "a.QEB", "b.QEB"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("a.QEB: names a FEAL-N round count"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir / "dec/a"));
  // Without FEAL-N the count byte plays no part.
  EXPECT_EQ(readText(dir / "dec/b"), "bravo");
}

TEST(Refusals, DirectoryAsInputIsPassedOverAndKept) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  // Both options remove an input once it has been treated, so each could cost the user the folder
  // if a refusal counted as success. The second pass reuses the folder and so relies on the first
  // having left it.
  for (const char* disposal : {"-s", "-s1"}) {
    RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-kkey", disposal, "folder"});
    EXPECT_EQ(r.exitCode, 1) << disposal;
    EXPECT_NE(r.err.find("folder: cannot be read (Is a directory); passed over"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir / "folder.QEB")) << "no partial output";
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  }
}

TEST(Refusals, KeyOnTheCommandLineIsBlankedInTheProcessList) {
  TempDir dir;
  writeText(dir / "x", "data");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kTopSecretWord", "x"}).exitCode, 0);
  Bytes file = readFile(dir / "x.QEB");
  file[5] = 0x17;  // unknown flags: the run stops at a question and waits
  writeFile(dir / "x.QEB", file);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-d", "-m", "-kTopSecretWord", "x.QEB"};
  PtySession session(spec);
  ASSERT_TRUE(session.waitFor("(y/n)")) << session.transcript();
  // Read only after the prompt has appeared: the process blanks its own arguments, so an earlier
  // look could still find the key, and after the answer the process may be gone. Finding x.QEB
  // first keeps an empty read from passing the check for the key.
  std::string cmdline = readText("/proc/" + std::to_string(session.pid()) + "/cmdline");
  EXPECT_NE(cmdline.find("x.QEB"), std::string::npos) << "the process list is readable";
  EXPECT_EQ(cmdline.find("TopSecret"), std::string::npos) << cmdline;
  session.send("n");
  EXPECT_EQ(session.finish().exitCode, 1);
}

}  // namespace
}  // namespace qeb::test
