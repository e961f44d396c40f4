// qeb.exe as a Windows user runs it: drive-letter paths and backslashes,
// '/' options, wildcards the program expands itself, names without letter
// case, and key prompts answered through standard input.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <set>

#include "platform/error_text.hpp"
#include "support/files.hpp"
#include "support/spawn_win32.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-k=00112233445566778899AABBCCDDEEFF";

WindowsResult qeb(const TempDir& dir, std::vector<std::string> args, std::optional<std::string> input = {}) {
  WindowsRun run;
  run.args = std::move(args);
  run.directory = dir.path().string();
  run.input = std::move(input);
  return runQebWindows(run);
}

TEST(WindowsRun, RoundTripWithDrivePathsAndABackslashOutputDirectory) {
  TempDir dir;
  fs::create_directory(dir.path() / "safe");
  const Bytes data = randomBytes(3 * 20480 + 5, 11);
  writeFile(dir.path() / "report.txt", data);
  const std::string input = (dir.path() / "report.txt").string();
  ASSERT_EQ(input.substr(1, 2), ":\\") << "a drive-letter path: " << input;

  WindowsResult encrypted = qeb(dir, {"-e", kKey, "-m", "-o" + (dir.path() / "safe").string() + "\\", input});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  ASSERT_TRUE(fileExists(dir.path() / "safe" / "report.QEB"));
  EXPECT_TRUE(fileExists(dir.path() / "report.txt"));

  fs::create_directory(dir.path() / "back");
  WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "-o" + (dir.path() / "back").string() + "\\",
                                      (dir.path() / "safe" / "report.QEB").string()});
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
  EXPECT_EQ(readFile(dir.path() / "back" / "REPORT.TXT"), data);
}

TEST(WindowsRun, SlashWordsAreOptionsAndWildcardsAreExpanded) {
  TempDir dir;
  writeText(dir.path() / "a.txt", "alpha");
  writeText(dir.path() / "b.txt", "beta");
  writeText(dir.path() / "c.doc", "gamma");
  writeText(dir.path() / "-kevil.txt", "planted");
  // After --, a matching name that looks like an option is a name.
  WindowsResult encrypted = qeb(dir, {"/e", "/K=00112233445566778899AABBCCDDEEFF", "/m", "--", "*.txt"});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  EXPECT_TRUE(fileExists(dir.path() / "a.QEB"));
  EXPECT_TRUE(fileExists(dir.path() / "b.QEB"));
  EXPECT_TRUE(fileExists(dir.path() / "-kevil.QEB"));
  EXPECT_FALSE(fileExists(dir.path() / "c.QEB"));

  // A pattern that matches nothing stays a name, which cannot be read.
  WindowsResult none = qeb(dir, {"/e", kKey, "/m", "*.none"});
  EXPECT_FALSE(fileExists(dir.path() / "*.QEB"));
  EXPECT_NE(none.err.find("*.none"), std::string::npos) << none.err;
}

TEST(WindowsRun, WildcardsTakeTheNamesDirShows) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt2", "c.txtx", "hidden.txt", "system.txt", "README"})
    writeText(dir.path() / name, name);
  // b.txt2 and c.txtx have 8.3 short names ending in .TXT.
  ASSERT_TRUE(::SetFileAttributesW((dir.path() / "hidden.txt").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesW((dir.path() / "system.txt").wstring().c_str(), FILE_ATTRIBUTE_SYSTEM));
  WindowsResult encrypted = qeb(dir, {"-e", kKey, "-m", "-s", "*.txt"});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.QEB", "b.txt2", "c.txtx", "hidden.txt", "system.txt", "README"}));

  // "*.*" takes a name without a dot too, as in cmd.
  WindowsResult all = qeb(dir, {kKey, "*.*"});
  EXPECT_EQ(all.exitCode, 1) << all.err;
  EXPECT_NE(all.err.find("README: is not a container"), std::string::npos) << all.err;
  EXPECT_EQ(all.err.find("hidden.txt"), std::string::npos) << all.err;
}

TEST(WindowsRun, ABareKBeforeAPhraseAdvisesCmdsQuotes) {
  TempDir dir;
  writeText(dir.path() / "x.txt", "plain");
  WindowsResult r = qeb(dir, {"-e", "-m", "-k", "correct horse", "x.txt"});
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_NE(r.err.find("-k\"a phrase with spaces\""), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir.path() / "x.QEB"));
}

TEST(WindowsRun, DecryptingBesideTheOriginalBacksItUpWhateverItsCase) {
  TempDir dir;
  writeText(dir.path() / "report.txt", "the plain text");
  ASSERT_EQ(qeb(dir, {"-e", kKey, "-m", "report.txt"}).exitCode, 0);
  writeText(dir.path() / "report.txt", "changed since");
  // The container keeps the name as REPORT.TXT: that is report.txt here.
  WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "report.QEB"});
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
  EXPECT_EQ(readText(dir.path() / "report.txt"), "the plain text");
  EXPECT_EQ(readText(dir.path() / "REPORT.OLD"), "changed since");
}

TEST(WindowsRun, ADeviceNameIsNoOutputAndTheSourceStays) {
  TempDir dir;
  writeText(dir.path() / "keep.txt", "precious");
  ASSERT_EQ(qeb(dir, {"-e", kKey, "-m", "keep.txt"}).exitCode, 0);
  fs::remove(dir.path() / "keep.txt");
  const Bytes container = readFile(dir.path() / "keep.QEB");
  // Deleting the source after a "restore" into NUL would lose it.
  WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "-s", "-oNUL.TXT", "keep.QEB"});
  EXPECT_EQ(decrypted.exitCode, 2) << decrypted.err;
  EXPECT_NE(decrypted.err.find("NUL.TXT: cannot be created (Is a device name, not a file)"), std::string::npos)
      << decrypted.err;
  EXPECT_EQ(readFile(dir.path() / "keep.QEB"), container);
}

TEST(WindowsRun, AnOutputHeldOpenElsewhereIsNamedWithTheReason) {
  TempDir dir;
  writeText(dir.path() / "keep.txt", "precious");
  ASSERT_EQ(qeb(dir, {"-e", kKey, "-m", "keep.txt"}).exitCode, 0);
  writeText(dir.path() / "keep.txt", "in use");
  // Another program reads it and lets nobody rename or delete it meanwhile.
  HANDLE held = ::CreateFileW((dir.path() / "keep.txt").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "keep.QEB"});
  ::CloseHandle(held);
  EXPECT_EQ(decrypted.exitCode, 1) << decrypted.err;
  EXPECT_NE(decrypted.err.find("(" + errorText(ERROR_SHARING_VIOLATION) + ")"), std::string::npos) << decrypted.err;
  EXPECT_EQ(readText(dir.path() / "keep.txt"), "in use");
}

TEST(WindowsRun, AWipedSourceIsGoneAndItsSizeIsShown) {
  TempDir dir;
  const Bytes data = randomBytes(700, 3);
  writeFile(dir.path() / "secret.doc", data);
  WindowsResult encrypted = qeb(dir, {"-e", kKey, "-m", "-s1", "secret.doc"});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  EXPECT_FALSE(fileExists(dir.path() / "secret.doc"));
  EXPECT_NE(encrypted.out.find("in_file_size = 700"), std::string::npos) << encrypted.out;
  WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "secret.QEB"});
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
  EXPECT_EQ(readFile(dir.path() / "SECRET.DOC"), data);
}

TEST(WindowsRun, KeyPromptsReadStandardInput) {
  TempDir dir;
  writeText(dir.path() / "notes.txt", "typed key");
  // Typed twice when encrypting; a Windows line end is one Enter.
  WindowsResult encrypted = qeb(dir, {"-e", "-m", "notes.txt"}, "pass phrase\r\npass phrase\r\n");
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  fs::remove(dir.path() / "notes.txt");

  WindowsResult wrong = qeb(dir, {"-d", "-m", "notes.QEB"}, "other phrase\n");
  EXPECT_EQ(wrong.exitCode, 6) << wrong.err;
  EXPECT_FALSE(fileExists(dir.path() / "NOTES.TXT")) << "no partial output";

  WindowsResult decrypted = qeb(dir, {"-d", "-m", "notes.QEB"}, "pass phrase\n");
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
  EXPECT_EQ(readText(dir.path() / "notes.txt"), "typed key");

  // Esc at the prompt ends the run before anything is moved or written,
  // and a script can tell it from success.
  const Bytes container = readFile(dir.path() / "notes.QEB");
  WindowsResult escaped = qeb(dir, {"-e", "-m", "notes.txt"}, "\x1b");
  EXPECT_EQ(escaped.exitCode, 1) << escaped.err;
  EXPECT_NE(escaped.err.find("qeb: Esc at the key prompt; nothing was done"), std::string::npos) << escaped.err;
  EXPECT_EQ(readFile(dir.path() / "notes.QEB"), container);
  EXPECT_FALSE(fileExists(dir.path() / "notes.OLD"));
}

TEST(WindowsRun, ConfigurationSitsBesideTheProgram) {
  TempDir dir;
  fs::create_directory(dir.path() / "bin");
  fs::copy_file(builtQebPath(), dir.path() / "bin" / "qeb.exe");
  writeText(dir.path() / "bin" / "qeb.cfg", "[KEY]\r\nKey1==00112233445566778899AABBCCDDEEFF\r\n");
  writeText(dir.path() / "data.txt", "configured");
  WindowsRun run;
  run.program = (dir.path() / "bin" / "qeb.exe").string();
  run.directory = dir.path().string();
  run.args = {"-e", "-m", "data.txt"};
  run.input = "1\n";  // the key number
  WindowsResult encrypted = runQebWindows(run);
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  fs::remove(dir.path() / "data.txt");
  // The same key given on the command line opens it.
  WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "data.QEB"});
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
  EXPECT_EQ(readText(dir.path() / "data.txt"), "configured");
}

// The user's own configuration, under %APPDATA%, comes before the one
// beside qeb.exe, and --version names it.
TEST(WindowsRun, ConfigurationOfTheUserComesFirst) {
  TempDir dir;
  fs::create_directory(dir.path() / "bin");
  fs::create_directories(dir.path() / "appdata" / "qeb");
  fs::copy_file(builtQebPath(), dir.path() / "bin" / "qeb.exe");
  writeText(dir.path() / "bin" / "qeb.cfg", "[OPTION]\r\nOpt0=-a4\r\n");
  writeText(dir.path() / "appdata" / "qeb" / "qeb.cfg", "[OPTION]\r\nOpt0=-a2\r\n");
  writeText(dir.path() / "data.txt", "configured");
  WindowsRun run;
  run.program = (dir.path() / "bin" / "qeb.exe").string();
  run.directory = dir.path().string();
  run.environment = {{"APPDATA", (dir.path() / "appdata").string()}};
  run.args = {"-e", "-m", kKey, "data.txt"};
  WindowsResult encrypted = runQebWindows(run);
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  EXPECT_EQ(readFile(dir.path() / "data.QEB").at(8), 2);  // the cipher mask of the user's option line
  run.args = {"--version"};
  WindowsResult version = runQebWindows(run);
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_NE(version.out.find("configuration file: " + (dir.path() / "appdata" / "qeb" / "qeb.cfg").string()),
            std::string::npos)
      << version.out;
  // Without one of the user's, the one beside qeb.exe.
  fs::remove(dir.path() / "appdata" / "qeb" / "qeb.cfg");
  fs::remove(dir.path() / "data.QEB");
  run.args = {"-e", "-m", kKey, "data.txt"};
  ASSERT_EQ(runQebWindows(run).exitCode, 0);
  EXPECT_EQ(readFile(dir.path() / "data.QEB").at(8), 4);
}

TEST(WindowsRun, CtrlBreakLeavesNoPartialOutput) {
  TempDir dir;
  const Bytes data = randomBytes(32u << 20, 5);
  writeFile(dir.path() / "big.bin", data);
  WindowsRun run;
  run.directory = dir.path().string();
  run.args = {"-e", kKey, "-m", "-a7", "-c2", "big.bin"};
  run.breakAfterMs = 40;
  WindowsResult result = runQebWindows(run);
  if (!result.breakSent)
    GTEST_SKIP() << "Ctrl-Break could not be sent (Wine has no console for it) or the run "
                 << "ended first, exit code " << result.exitCode;
  // Whether it lands during the work or after it, no half-written file.
  if (result.exitCode == 0) {
    EXPECT_GT(readFile(dir.path() / "big.QEB").size(), data.size());
  } else {
    EXPECT_EQ(static_cast<unsigned>(result.exitCode), 0xC000013Au) << result.err;
    EXPECT_FALSE(fileExists(dir.path() / "big.QEB")) << "partial output left";
  }
  EXPECT_EQ(readFile(dir.path() / "big.bin"), data);
}

// "/?" asks for the help as "-h" does; a '/' option with a value it does not
// take refuses the command line, with the hint for a path meant as a name.
TEST(WindowsRun, SlashQuestionMarkIsTheHelpAndABadSlashValueIsRefused) {
  TempDir dir;
  writeText(dir.path() / "a.txt", "alpha");
  WindowsResult help = qeb(dir, {"-e", kKey, "/?", "a.txt"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE(help.out.find("usage:"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  WindowsResult refused = qeb(dir, {"-e", kKey, "-m", "/a9", "a.txt"});
  EXPECT_EQ(refused.exitCode, 9) << refused.err;
  EXPECT_NE(refused.err.find("qeb: /a9: -a takes a number from 1 to 7"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("(to name a file, put -- before the file names)"), std::string::npos) << refused.err;
  EXPECT_FALSE(fileExists(dir.path() / "a.QEB"));
}

}  // namespace
}  // namespace qeb::test

namespace qeb::test {
namespace {

// There is no /dev/stdin here: '-' is standard input, a pipe as from
// "type notes.txt | qeb -e -o- - > notes.QEB", both ways, and without -o
// its output goes into the current folder.
TEST(WindowsRun, DashIsStandardInputBothWays) {
  TempDir dir;
  const Bytes data = randomBytes(2 * 20480 + 3, 29);
  const std::string plain(data.begin(), data.end());
  WindowsResult encrypted = qeb(dir, {"-e", kKey, "-m", "-a7", "-c2", "-o-", "-"}, plain);
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  ASSERT_GT(encrypted.out.size(), 26u);
  EXPECT_EQ(encrypted.out.substr(0, 5), "QEB01");
  EXPECT_EQ(encrypted.out.substr(26, static_cast<unsigned char>(encrypted.out[25])), "STDIN");
  WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "-o-", "-"}, encrypted.out);
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
  EXPECT_EQ(decrypted.out, plain);
  WindowsResult beside = qeb(dir, {"-e", kKey, "-m", "-"}, plain);
  ASSERT_EQ(beside.exitCode, 0) << beside.err;
  EXPECT_TRUE(fileExists(dir.path() / "stdin.QEB"));
}

}  // namespace
}  // namespace qeb::test
