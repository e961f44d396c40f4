// The run as a whole: the help, the title line, the exit codes.
#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

// An empty part is found in any text, so a check with one passes whatever the text is.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A run without file names asks for no key, whatever the mode, and
// writes nothing where standard output may carry data.
TEST(Run, WithoutFileNamesAsksNoKey) {
  TempDir dir;
  for (auto args : std::vector<std::vector<std::string>>{{"-e"}, {"-d"}, {"-e", "--"}, {"-e", "-m", "-kk", "-o-"}}) {
    // Two key lines wait on standard input, so a run that did ask would be answered and show its
    // prompt in the error text checked below.
    RunResult r = runQeb(dir.path().string(), args, std::string("typed key\ntyped key\n"));
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "no file named; nothing was done\nqeb -h lists the options\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "Key")) << r.err;
  }
}

TEST(Run, RefusedValueComesBeforeAnyPromptOrFile) {
  TempDir dir;
  writeText(dir / "x", "plain");
  for (auto bad : {"-a9", "-c3", "-r7", "-r=65", "-r=3"}) {
    // The file exists and a key could be typed, so only the refused value can stop the run before
    // a prompt or a container.
    RunResult r = runQeb(dir.path().string(), {"-e", bad, "x"}, std::string("typed key\ntyped key\n"));
    EXPECT_EQ(r.exitCode, 9) << bad;
    EXPECT_FALSE(contains(r.err, "Key")) << "no key prompt for " << bad;
    EXPECT_EQ(readText(dir / "x"), "plain");
    EXPECT_FALSE(fileExists(dir / "x.QEB"));
  }
}

TEST(Run, ABareKBeforeAPhraseAdvisesThisShellsQuotes) {
  TempDir dir;
  writeText(dir / "x", "plain");
  // The phrase arrives as an argument of its own behind a bare -k, not joined to it, and the run
  // must end before x is encrypted.
  RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-k", "correct horse", "x"});
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_TRUE(contains(r.err, "-k'a phrase with spaces'")) << r.err;
  EXPECT_FALSE(fileExists(dir / "x.QEB"));
}

TEST(Run, ListModeShowsTheTitleEvenWhenQuiet) {
  TempDir dir;
  // Neither -e nor -d is given, so this run lists, and -m must not hide the title.
  RunResult r = runQeb(dir.path().string(), {"-m", "missing.QEB"});
  EXPECT_EQ(r.exitCode, 1) << "a file passed over";
  EXPECT_TRUE(contains(r.err, "qeb ")) << r.err;
  EXPECT_TRUE(contains(r.err, "missing.QEB")) << "the message names the file";
}

TEST(Run, QuietEncryptionShowsNoTitle) {
  TempDir dir;
  // The key is on the command line, so no prompt is needed and the error text can be searched for
  // the title and the file name.
  RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-kkey", "missing.txt"});
  EXPECT_EQ(r.exitCode, 1) << "a file passed over";
  EXPECT_FALSE(contains(r.err, " - encrypts")) << r.err;
  EXPECT_TRUE(contains(r.err, "missing.txt"));
  EXPECT_EQ(r.out, "");
}

TEST(Run, EndOfInputAtTheKeyPromptFailsVisibly) {
  TempDir dir;
  writeText(dir / "x.txt", "plain");
  // The input is present but empty, so it ends at the first read of the key. The run must fail
  // with its own exit code and leave no container behind.
  RunResult r = runQeb(dir.path().string(), {"-e", "x.txt"}, std::string(""));
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_TRUE(contains(r.err, "standard input ended")) << r.err;
  EXPECT_FALSE(fileExists(dir / "x.QEB"));
}

}  // namespace
}  // namespace qeb::test
