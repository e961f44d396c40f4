// qeb.exe's texts as a Windows user reads them: advice spelled for cmd and
// reasons in Windows's own terms. Text sent through cmd's redirection is
// tried by tests/windows/console_text.sh, which needs a console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/spawn_win32.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-k=00112233445566778899AABBCCDDEEFF";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

WindowsResult qeb(const TempDir& dir, std::vector<std::string> args) {
  WindowsRun run;
  run.args = std::move(args);
  run.directory = dir.path().string();
  return runQebWindows(run);
}

struct SpellingCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> shown;     // each in the output or the messages
  std::vector<std::string> notShown;  // the Linux spelling, in neither
};

TEST(WindowsTexts, AdviceIsSpelledAsWindowsUsersTypeIt) {
  const std::vector<SpellingCase> cases = {
      {"a word that is an option and a file",
       {"-e", kKey, "-m", "-kevil.txt"},
       {"write .\\-kevil.txt"},
       {"./-kevil.txt"}},
      {"-o with nothing after it", {"-e", kKey, "-m", "-o", "a.txt"}, {"(-oDIR\\ or -oNAME)"}, {"-oDIR/"}},
      {"a refused command line", {"-e", kKey, "-m", "-x", "a.txt"}, {"qeb /? lists the options"}, {"qeb -h"}},
      {"the help",
       {"/?"},
       {"qeb /e[N] [options] file...", "qeb /d[N] [options] file...", "before *; /?", "into folder OUT\\ (",
        "       folder), or under", "of qeb.cfg (--version names it)"},
       {"OUT/", "qeb -e[N]", "directory"}},
  };
  for (const SpellingCase& c : cases) {
    TempDir dir;
    writeText(dir.path() / "a.txt", "alpha");
    writeText(dir.path() / "-kevil.txt", "planted");
    WindowsResult r = qeb(dir, c.args);
    const std::string text = r.out + r.err;
    for (const std::string& part : c.shown) EXPECT_TRUE(contains(text, part)) << c.what << ": " << part << "\n" << text;
    for (const std::string& part : c.notShown) EXPECT_FALSE(contains(text, part)) << c.what << ": " << part;
  }
}

struct ReasonCase {
  const char* word;
  const char* reason;
};

// Each is passed over with a reason a Windows user recognises, and the
// run goes on to the file after it.
TEST(WindowsTexts, InputsThatAreNoFilesGetReasonsWindowsUsersKnow) {
  const std::vector<ReasonCase> cases = {
      {"docs", "qeb: docs: cannot be read (Is a folder); passed over"},
      {"*.docx", "qeb: *.docx: cannot be read (No file matches it); passed over"},
      {"CON", "qeb: CON: cannot be read (Is a device name, not a file); passed over"},
      {"aux.txt", "qeb: aux.txt: cannot be read (Is a device name, not a file); passed over"},
  };
  for (const ReasonCase& c : cases) {
    TempDir dir;
    fs::create_directory(dir.path() / "docs");
    writeText(dir.path() / "a.txt", "alpha");
    WindowsResult r = qeb(dir, {"-e", kKey, "-m", c.word, "a.txt"});
    EXPECT_EQ(r.exitCode, 1) << c.word << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << c.word << "\n" << r.err;
    EXPECT_TRUE(fileExists(dir.path() / "a.QEB")) << c.word;
  }
  TempDir dir;
  writeText(dir.path() / "a.txt", "alpha");
  WindowsResult r = qeb(dir, {"-e", kKey, "-m", "-oNUL", "a.txt"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(contains(r.err, "qeb: NUL: cannot be created (Is a device name, not a file)")) << r.err;
}

}  // namespace
}  // namespace qeb::test
