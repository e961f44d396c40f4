// Names on Windows: UTF-8 names cut between characters come back whole,
// and names from containers written elsewhere that a Windows file cannot
// carry are restored under a name it can, with a notice, and the run goes
// on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "long_names_cases.hpp"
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

// The container with another stored name: the name field and its length
// replaced, the data moved along with them.
void storeName(const fs::path& container, const std::string& name) {
  constexpr std::size_t kNameLength = 25, kName = 26;
  const Bytes data = readFile(container);
  Bytes changed(data.begin(), data.begin() + kNameLength);
  changed.push_back(static_cast<std::uint8_t>(name.size()));
  changed.insert(changed.end(), name.begin(), name.end());
  changed.insert(changed.end(), data.begin() + kName + data.at(kNameLength), data.end());
  writeFile(container, changed);
}

TEST(WindowsNames, Utf8NamesComeBackAsWholeCharacters) {
  TempDir dir;
  writeText(dir.path() / utf8Path("報告書.docx"), "report");
  writeText(dir.path() / utf8Path("Annecy_été.txt"), "lake");
  WindowsResult encrypted = qeb(dir, {"-e", kKey, "-m", "報告書.docx", "Annecy_été.txt"});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  fs::create_directory(dir.path() / "out");
  WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "-oout\\", "報告書.QEB", "Annecy_été.QEB"});
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path() / "out")) {
    const std::u8string name = entry.path().filename().u8string();
    names.insert(std::string(name.begin(), name.end()));
  }
  EXPECT_EQ(names, (std::set<std::string>{"報告書.DOC", "Annecy_été.txt"}));
  EXPECT_EQ(readText(dir.path() / "out" / utf8Path("報告書.DOC")), "report");
}

QebOutcome qebIn(const TempDir& dir, std::vector<std::string> args) {
  const WindowsResult r = qeb(dir, std::move(args));
  std::string err = r.err;
  std::erase(err, '\r');
  return {r.exitCode, err};
}

TEST(WindowsNames, LongNamesComeBackThroughTheContainersName) {
  expectLongNamesBothWays(kLongNameCases, "-oout\\", qebIn);
}

TEST(WindowsNames, RenamedContainersGiveTheStoredName) { expectRenamedContainersGiveTheStoredName(qebIn); }

// As for copy and move, an existing directory named without a separator
// at its end takes the outputs; a name that is none stays a name.
TEST(WindowsNames, ExistingDirectoryWithoutSeparatorTakesTheOutputs) {
  TempDir dir;
  writeText(dir.path() / "report.txt", "report");
  fs::create_directory(dir.path() / "backup");
  const std::string backup = (dir.path() / "backup").string();
  ASSERT_EQ(qeb(dir, {"-e", kKey, "-m", "-o" + backup, "report.txt"}).exitCode, 0);
  const WindowsResult decrypted = qeb(dir, {"-d", kKey, "-m", "-obackup", "backup\\report.QEB"});
  EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err;
  EXPECT_EQ(namesIn(dir.path() / "backup"), (std::set<std::string>{"report.QEB", "report.txt"}));
  EXPECT_EQ(readText(dir.path() / "backup" / "report.txt"), "report");
  ASSERT_EQ(qeb(dir, {"-e", kKey, "-m", "-onew", "report.txt"}).exitCode, 0);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"backup", "new.QEB", "report.txt"}));
}

TEST(WindowsNames, ForeignNamesAreMadeNamesWindowsCanHoldAndTheRunGoesOn) {
  const std::pair<std::string, std::string> cases[] = {
      {"WHAT?.TXT", "WHAT_.TXT"},
      {"A<B>.TXT", "A_B_.TXT"},
      {"PIPE|X.TXT", "PIPE_X.TXT"},
      {"X\"Y.TXT", "X_Y.TXT"},
      {"STAR*.TXT", "STAR_.TXT"},
      {"AUX.TXT", "_AUX.TXT"},
      {"CON", "_CON"},
      {"LPT1.LOG", "_LPT1.LOG"},
      {"A:B.TXT", "A_B.TXT"},
      {"MEETING ", "MEETING"},
      {"NOTES.", "NOTES"},
      {"TAB\tX", "TAB_X"},
  };
  TempDir dir;
  std::vector<std::string> args = {"-d", kKey, "-m"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string plain = "file" + std::to_string(i);
    writeText(dir.path() / (plain + ".txt"), "text " + std::to_string(i));
    ASSERT_EQ(qeb(dir, {"-e", kKey, "-m", "-s", plain + ".txt"}).exitCode, 0);
    storeName(dir.path() / (plain + ".QEB"), cases[i].first);
    args.push_back(plain + ".QEB");
  }
  WindowsResult decrypted = qeb(dir, args);
  EXPECT_EQ(decrypted.exitCode, 1) << decrypted.err;
  std::erase(decrypted.err, '\r');
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    const fs::path restored = dir.path() / cases[i].second;
    ASSERT_TRUE(fs::is_regular_file(restored));
    EXPECT_EQ(readText(restored), "text " + std::to_string(i));
    EXPECT_NE(decrypted.err.find("file" + std::to_string(i) +
                                 ".QEB: has a stored name that a file here "
                                 "cannot carry; restored as " +
                                 cases[i].second + "\n"),
              std::string::npos)
        << decrypted.err;
  }
  // Nothing went to a device, a stream or a name cmd cannot open.
  EXPECT_FALSE(fs::exists(dir.path() / "B.TXT"));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.is_regular_file()) ++files;
  EXPECT_EQ(files, 2 * std::size(cases));
}

}  // namespace
}  // namespace qeb::test
