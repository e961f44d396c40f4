// The command line as a script sees it: help and version, values an option
// does not take, words that name no file, words that are no option, a bare
// -o, list files that replace each other; from the command line, the
// variable QEB and a configuration option line alike.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::map<std::string, std::string> contentsOf(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename()] = readText(entry.path());
  return files;
}

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  bool help;  // the help on standard output
  // Each a part of exactly one line of standard error, and standard error
  // has no other lines; empty: standard error stays empty.
  std::vector<std::string> told;
  std::set<std::string> added;                       // files the run leaves beside those made
  std::string qebVariable = {};                      // the variable QEB
  std::optional<std::string> config = std::nullopt;  // a qeb.cfg beside a copy of qeb
  std::map<std::string, std::string> files = {};     // made first, beside a.txt and b.txt
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, TellsAScriptWhatItDid) {
  const LineCase& c = GetParam();
  TempDir dir, home;
  writeText(dir / "a.txt", "alpha");
  writeText(dir / "b.txt", "bravo");
  for (const auto& [name, text] : c.files) writeText(dir / name, text);
  const auto before = contentsOf(dir.path());

  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = c.args;
  if (!c.qebVariable.empty()) spec.environment = {{"QEB", c.qebVariable}};
  if (c.config) {
    spec.program = home / "qeb";
    fs::copy_file(QEB_BINARY, spec.program);
    writeText(home / "qeb.cfg", *c.config);
  }
  RunResult r = runQeb(spec);

  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(occurrences(r.out, "usage:"), c.help ? 1u : 0u) << r.out;
  if (c.told.empty()) {
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(occurrences(r.err, "\n"), c.told.size()) << r.err;
  for (std::string part : c.told) {
    if (const auto at = part.find("{home}"); at != std::string::npos) part.replace(at, 6, home.path().string());
    EXPECT_EQ(occurrences(r.err, part), 1u) << part << "\n" << r.err;
  }

  auto after = contentsOf(dir.path());
  for (const std::string& name : c.added) EXPECT_EQ(after.erase(name), 1u) << name << " is missing";
  EXPECT_EQ(after, before) << "nothing else made, changed or taken away";
}

const std::vector<std::string> kEncrypt{"-e", "-m", "-kkey"};

std::vector<std::string> encrypting(std::vector<std::string> words) {
  std::vector<std::string> args = kEncrypt;
  args.insert(args.end(), words.begin(), words.end());
  return args;
}

const std::string kToHelp = "qeb -h lists the options";

// A value the option does not take: on standard error alone, one line
// naming the word and the values its option takes and one pointing to the
// help; exit code 9, nothing done.
LineCase refused(const char* name, const std::string& word, const std::string& takes) {
  return {name, encrypting({word, "a.txt"}), 9, false, {"qeb: " + word + ": " + takes, kToHelp}, {}};
}

// A word that is no option of qeb, on the command line.
LineCase unknown(const char* name, const std::string& word) {
  return {name,
          encrypting({word, "a.txt"}),
          9,
          false,
          {"qeb: " + word + ": is no option of qeb; nothing was done\n", kToHelp},
          {},
          {},
          {},
          {{"a.QEB", "an earlier container"}}};
}

const std::string kNoFile = "qeb: no file named; nothing was done";
const std::string kCiphers = "-a takes a number from 1 to 7";

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    ::testing::Values(
        // Help that was asked for, and the version.
        LineCase{"BareQebIsTheHelp", {}, 0, true, {}, {}}, LineCase{"DashH", {"-h"}, 0, true, {}, {}},
        LineCase{"DashQuestionMark", {"-?"}, 0, true, {}, {}}, LineCase{"DoubleDashHelp", {"--help"}, 0, true, {}, {}},
        LineCase{"HelpAmongOtherWordsDoesNothingElse", encrypting({"--help", "a.txt"}), 0, true, {}, {}},
        LineCase{
            "HelpAfterDoubleDashIsAName", {"-m", "--", "--help"}, 1, false, {"qeb ", "--help: cannot be read"}, {}},
        // Values an option does not take.
        refused("CiphersNine", "-a9", kCiphers), refused("CiphersZero", "-a0", kCiphers),
        refused("CiphersLetter", "-aX", kCiphers), refused("CiphersBare", "-a", kCiphers),
        refused("CiphersWithATail", "-a7x", kCiphers), refused("ChainingThree", "-c3", "-c takes 1 (ECB) or 2 (CBC)"),
        refused("ChainingWithATail", "-c2q", "-c takes 1 (ECB) or 2 (CBC)"),
        refused("RoundsSeven", "-r7", "-r takes K from 1 to 6"), refused("RoundsOdd", "-r=7", "-r takes K from 1 to 6"),
        refused("WipeWithAPath", "-s1\\missing.txt", "-s takes only 1, 2 or -"),
        refused("TimeWithATail", "-t+x", "-t takes only + or -"),
        refused("OptionLineWithATail", "-e3x", "-e and -d take only the number of an option line"),
        LineCase{"ValueInTheVariable",
                 encrypting({"a.txt"}),
                 9,
                 false,
                 {"qeb: -c3 (in the variable QEB): -c takes 1 (ECB) or 2 (CBC)", kToHelp},
                 {},
                 "-c3"},
        LineCase{"ValueInTheOptionLine",
                 encrypting({"a.txt"}),
                 9,
                 false,
                 {"qeb: -a9 (in Opt0 of {home}/qeb.cfg): " + kCiphers, kToHelp},
                 {},
                 {},
                 "[OPTION]\nOpt0=-a9\n"},
        // Words, but no file.
        LineCase{"OnlyOptions", {"-e", "-m"}, 9, false, {kNoFile, kToHelp}, {}},
        LineCase{"EmptyListAfterDoubleDash", encrypting({"--"}), 9, false, {kNoFile, kToHelp}, {}},
        LineCase{"AWordThatReadsAsNoOption",
                 {"-d", "-m", "-kfoo", "/qebtest.QEB"},
                 9,
                 false,
                 {"qeb: /qebtest.QEB: is no option of qeb; nothing was done (to name a file, put -- before the "
                  "file names)\n",
                  kToHelp},
                 {}},
        LineCase{"AWordThatReadsAsAnOptionWithAValueItDoesNotTake",
                 {"-d", "-m", "-kfoo", "/nothere.QEB"},
                 9,
                 false,
                 {"qeb: /nothere.QEB: -n takes only + or - (-n, -n-: no header; -n+: with header); nothing was "
                  "done (to name a file, put -- before the file names)\n",
                  kToHelp},
                 {}},
        // Words that are no option: on the command line nothing is done
        // (no output made, no earlier one moved aside), and only the
        // first is told.
        unknown("UnknownLetter", "-x"), unknown("UnknownCapitalLetter", "-V"), unknown("LongWord", "--verbose"),
        unknown("LongWordWithAValue", "--output=x.QEB"), unknown("LongWordNearTheOneThatIsAnOption", "--recurse"),
        LineCase{"OnlyTheFirstUnknownWordIsTold",
                 encrypting({"-x", "-z", "a.txt"}),
                 9,
                 false,
                 {"qeb: -x: is no option of qeb; nothing was done", kToHelp},
                 {}},
        LineCase{"UnknownWordToldOnceBesideAConfiguration",
                 encrypting({"-x", "a.txt"}),
                 9,
                 false,
                 {"qeb: -x: is no option of qeb; nothing was done", kToHelp},
                 {},
                 {},
                 "[OPTION]\nOpt0=-q\n"},
        // Stored settings may carry letters of other versions: told, then
        // ignored.
        LineCase{"UnknownLettersOfAnOptionLineAreToldOnce",
                 encrypting({"a.txt"}),
                 0,
                 false,
                 {"qeb: -q (in Opt0 of ", "qeb: --verbose (in Opt0 of "},
                 {"a.QEB"},
                 {},
                 "[OPTION]\nOpt0=-q --verbose\n"},
        LineCase{"UnknownLetterInTheVariable",
                 encrypting({"a.txt"}),
                 0,
                 false,
                 {"qeb: -y (in the variable QEB): is no option"},
                 {"a.QEB"},
                 "-y"},
        LineCase{"HelpInTheVariableIsNoRequest",
                 encrypting({"a.txt"}),
                 0,
                 false,
                 {"qeb: -h (in the variable QEB): asks for the help, which only the command line can"},
                 {"a.QEB"},
                 "-h"},
        // A bare -o before a word: the word would be treated as a file.
        LineCase{"BareOutputBeforeAWord",
                 {"-e", "-m", "-kx", "-o", "out.QEB", "a.txt"},
                 9,
                 false,
                 {"qeb: -o: the output given with -o is empty: write the path right after -o", kToHelp},
                 {},
                 {},
                 {},
                 {{"out.QEB", "an earlier file"}}},
        LineCase{"BareOutputLastNamesNoOutput", encrypting({"a.txt", "-o"}), 0, false, {}, {"a.QEB"}},
        // Only the last list file counts; one it replaces is told about.
        LineCase{"SecondListFileReplacesTheFirst",
                 encrypting({"@l1", "@l2"}),
                 0,
                 false,
                 {"qeb: @l1: is replaced by a later @ word"},
                 {"b.QEB"},
                 {},
                 {},
                 {{"l1", "a.txt"}, {"l2", "b.txt"}}},
        LineCase{"ListFileReplacedToldOnceBesideAConfiguration",
                 encrypting({"@l1", "@l2"}),
                 0,
                 false,
                 {"qeb: @l1: is replaced"},
                 {"b.QEB"},
                 {},
                 "[OPTION]\n",
                 {{"l1", "a.txt"}, {"l2", "b.txt"}}},
        LineCase{"ListFileOfTheVariableReplaced",
                 encrypting({"@l2"}),
                 0,
                 false,
                 {"qeb: @l1 (in the variable QEB): is replaced"},
                 {"b.QEB"},
                 "@l1",
                 {},
                 {{"l1", "a.txt"}, {"l2", "b.txt"}}}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

// The exit codes a run can end with, each listed on the help's last line
// (single numbers and ranges such as 2-4).
TEST(CommandLine, HelpIsOnStandardOutputAndItsLastLineListsEveryExitCode) {
  TempDir dir;
  for (auto args : std::vector<std::vector<std::string>>{{}, {"-h"}, {"--help"}}) {
    RunResult r = runQeb(dir.path().string(), args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    ASSERT_EQ(r.out.back(), '\n');
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    ASSERT_NE(last.find("exit"), std::string::npos) << last;
    std::set<int> listed;
    const std::string codes = last.substr(last.find("exit"));
    for (std::size_t i = 0; i < codes.size();) {
      if (!std::isdigit(static_cast<unsigned char>(codes[i]))) {
        ++i;
        continue;
      }
      std::size_t end = 0;
      const int from = std::stoi(codes.substr(i), &end);
      i += end;
      int to = from;
      if (i + 1 < codes.size() && codes[i] == '-' && std::isdigit(static_cast<unsigned char>(codes[i + 1]))) {
        to = std::stoi(codes.substr(i + 1), &end);
        i += 1 + end;
      }
      for (int code = from; code <= to; ++code) listed.insert(code);
    }
    EXPECT_EQ(listed, (std::set<int>{0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 12})) << last;
  }
}

// The version line, then the line that names the configuration file.
TEST(CommandLine, VersionIsTheVersionLineAndTheConfigurationFile) {
  TempDir dir;
  RunResult help = runQeb(dir.path().string(), {});
  const std::string title = help.out.substr(0, help.out.find('\n'));
  ASSERT_NE(title.find(" - "), std::string::npos) << title;
  RunResult r = runQeb(dir.path().string(), {"--version"});
  EXPECT_EQ(r.exitCode, 0);
  const std::string version = title.substr(0, title.find(" - ")) + "\n";
  ASSERT_EQ(r.out.substr(0, version.size()), version) << r.out;
  const std::string rest = r.out.substr(version.size());
  EXPECT_EQ(rest.rfind("configuration file: ", 0), 0u) << rest;
  EXPECT_EQ(rest.find('\n'), rest.size() - 1) << rest;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace qeb::test
