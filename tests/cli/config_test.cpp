// The configuration file beside the executable and list files, through the
// built qeb: option lines and their precedence, the key list with its
// key-number prompt, replaced prompts, read errors, list-file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "container/header.hpp"
#include "driver/messages.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

// A message's own words, up to where a detail such as the system's reason goes.
std::string messageLead(MessageCode code) {
  // The text is cut just before the first '%'. A message without one is kept whole, since find
  // then gives npos and substr runs to the end.
  const std::string text = messageText(builtInMessages(), code);
  return text.substr(0, text.find('%'));
}

// Case counts and the place does not: a match anywhere in the text will do.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A copy of qeb in a directory of its own, so that a configuration file can
// sit beside it, and a separate directory for the files it treats.
struct ConfiguredQeb {
  // `name` serves both files: "tool" gives the program tool and its configuration tool.cfg in the
  // same directory. The configuration is written even when `config` is empty, so a test that wants
  // none has to remove it afterwards.
  explicit ConfiguredQeb(const std::string& config, const std::string& name = "qeb") {
    program = home / name;
    fs::copy_file(QEB_BINARY, program);
    writeText(home / (name + ".cfg"), config);
  }

  // Builds the run without starting it, so that a test can still set other variables, change the
  // arguments or hand the run to a PtySession. Input left at nullopt is passed on as such, which
  // is not the same as an empty text.
  RunSpec runSpec(std::vector<std::string> args, std::optional<std::string> input = std::nullopt,
                  std::string environmentQeb = {}) const {
    RunSpec s;
    s.program = program;
    s.directory = work.path().string();
    s.args = std::move(args);
    s.input = std::move(input);
    // An empty string means that QEB is not set here at all; a run with QEB set to nothing cannot
    // be asked for this way.
    if (!environmentQeb.empty()) s.environment = {{"QEB", environmentQeb}};
    return s;
  }

  // Goes through runSpec, so both ways of starting the program use the same directory, arguments
  // and variable.
  RunResult run(std::vector<std::string> args, std::optional<std::string> input = std::nullopt,
                std::string environmentQeb = {}) const {
    return runQeb(runSpec(std::move(args), std::move(input), std::move(environmentQeb)));
  }

  // Kept apart from `work`, so that filesIn(work) shows neither the program nor its configuration,
  // only what a test put there and what the run made.
  TempDir home;
  TempDir work;
  std::string program;
};

// Names only, directories included, without descending into them. The set makes comparisons
// independent of the order in which the directory is read.
std::set<std::string> filesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  return names;
}

// The choices a container's header records.
struct Recorded {
  // The expected values in the tables are written in this order: {5, 2, 64} is mask 5, chain mode
  // 2, 64 rounds.
  int cipherMask, chainMode, rounds;
  // Compares the three fields together, so that one EXPECT_EQ checks the whole record.
  bool operator==(const Recorded&) const = default;
};

// Used by the test framework to show both records when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Recorded& r) {
  return os << "mask " << r.cipherMask << " chain " << r.chainMode << " rounds " << r.rounds;
}

// A container that cannot be read marks the test as failed but does not end it, because ASSERT
// cannot be used in a function that returns a value; the record returned is then of no use.
Recorded recordedIn(const std::string& container) {
  ContainerHeader header;
  std::string name;
  EXPECT_EQ(readHeader(container, header, name), ReadHeaderResult::ok) << container;
  return {header.cipherMask(), header.chainMode(), header.rounds()};
}

// Containers made by the plain qeb, which has no configuration beside it.
void makeContainers(const TempDir& work, const std::vector<std::string>& plainNames, const std::string& key) {
  // The names stay relative, as the run starts in `work`. One run encrypts them all with the same
  // key, x.txt becoming x.QEB.
  std::vector<std::string> args{"-e", "-m", "-k" + key};
  for (const auto& name : plainNames) {
    writeText(work / name, "contents of " + name);
    args.push_back(name);
  }
  RunResult r = runQeb(work.path().string(), args);
  // Leaves only this helper when it fails: the calling test goes on, with the failure noted and
  // the plain files still there.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With the plain files gone, one that is there later can only have come out of a container.
  for (const auto& name : plainNames) fs::remove(work / name);
}

// ---------------------------------------------------------------------------
// Option lines

struct PrecedenceCase {
  // Becomes part of the test's name, so it has to be unique within its table and made of letters
  // and digits.
  const char* name;
  std::string environment;  // QEB
  std::string optionLine;   // Opt0, or none when empty
  std::vector<std::string> commandLine;
  Recorded expected;
};

// Shows a failing case by its name instead of a dump of its fields.
void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.name; }

class Precedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(Precedence, CommandLineOverOptionLineOverEnvironmentOverDefaults) {
  const PrecedenceCase& c = GetParam();
  // Without an option line the section stays but holds no Opt0, so the file is still found and
  // read, and adds nothing.
  ConfiguredQeb qeb(c.optionLine.empty() ? "[OPTION]\n" : "[OPTION]\nOpt0=" + c.optionLine + "\n");
  writeText(qeb.work / "x.txt", "plain text");
  // The bare -e is what brings in Opt0; a number after it would choose another line.
  std::vector<std::string> args{"-e", "-kkey"};
  args.insert(args.end(), c.commandLine.begin(), c.commandLine.end());
  args.push_back("x.txt");
  // No input is supplied, as -kkey already gives the key.
  RunResult r = qeb.run(args, std::nullopt, c.environment);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(recordedIn(qeb.work / "x.QEB"), c.expected);
}

// FieldByField shows that sources are merged option by option, not as a whole: the mask is 5
// because the option line beats the variable's 3, chain mode 2 survives from the variable because
// nothing later sets one, and 64 rounds from the command line beat both 32 and 16.
INSTANTIATE_TEST_SUITE_P(Sources, Precedence,
                         ::testing::Values(
                             // Every mask keeps FEAL-N, the only cipher whose rounds are recorded.
                             PrecedenceCase{"Defaults", "", "", {}, {1, 1, 8}},
                             PrecedenceCase{"Environment", "-a3 -r=16", "", {}, {3, 1, 16}},
                             PrecedenceCase{"OptionLine", "", "-a5 -c2", {}, {5, 2, 8}},
                             PrecedenceCase{"OptionLineOverEnvironment", "-a3", "-a5", {}, {5, 1, 8}},
                             PrecedenceCase{"CommandLineOverBoth", "-a3", "-a5", {"-a7"}, {7, 1, 8}},
                             PrecedenceCase{"FieldByField", "-a3 -c2 -r=16", "-a5 -r=32", {"-r=64"}, {5, 2, 64}}),
                         [](const ::testing::TestParamInfo<PrecedenceCase>& param) {
                           return std::string(param.param.name);
                         });

struct ChoiceCase {
  const char* name;
  std::string environment;
  std::vector<std::string> commandLine;
  // Tells which option line was applied, as the lines that set a mask each set a different one; 1
  // is the default and means that no line set it.
  int cipherMask;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class OptionLineChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(OptionLineChoice, NumberAfterTheModeChoosesTheLine) {
  const ChoiceCase& c = GetParam();
  // Opt10 and Opt-1 are there to be passed over: if the numbers 10 or -1 were accepted, the mask
  // would be 7 or 6 instead of the default 1.
  ConfiguredQeb qeb("[OPTION]\nOpt0=-a4\nOpt9=-a2\nOpt10=-a7\nOpt-1=-a6\nOpt5=-e9\n");
  writeText(qeb.work / "x.txt", "plain text");
  // The mode is not added here, unlike in the precedence test: one case has none on the command
  // line and takes it from the variable, number and all.
  std::vector<std::string> args = c.commandLine;
  args.insert(args.end(), {"-kkey", "x.txt"});
  RunResult r = qeb.run(args, std::nullopt, c.environment);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(recordedIn(qeb.work / "x.QEB").cipherMask, c.cipherMask);
}

INSTANTIATE_TEST_SUITE_P(Numbers, OptionLineChoice,
                         ::testing::Values(ChoiceCase{"BareModeTakesLineZero", "", {"-e"}, 4},
                                           ChoiceCase{"NineTakesLineNine", "", {"-e9"}, 2},
                                           ChoiceCase{"AbsentLineGivesNothing", "", {"-e3"}, 1},
                                           ChoiceCase{"OutOfRangeNumbersGiveNothing", "", {"-e10"}, 1},
                                           ChoiceCase{"NegativeNumberGivesNothing", "", {"-e-1"}, 1},
                                           ChoiceCase{"EnvironmentNumberWhenCommandLineHasNone", "-e9", {}, 2},
                                           ChoiceCase{"CommandLineNumberOverEnvironment", "-e9", {"-e"}, 4},
                                           // Line 5 says -e9, which changes the mode but brings in no second line.
                                           ChoiceCase{"NoSecondLineFromAnOptionLine", "", {"-e5"}, 1}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(OptionLine, LineZeroAppliesToListRunsAndOnlyWithoutAnotherNumber) {
  // The option line holds a file name and no option, so a run without arguments has something to
  // list.
  ConfiguredQeb qeb("[OPTION]\nOpt0=x.QEB\n");
  makeContainers(qeb.work, {"x.txt"}, "key");

  RunResult listed = qeb.run({});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_TRUE(contains(listed.out, "X.TXT")) << listed.out;
  EXPECT_FALSE(contains(listed.out, "usage:"));

  // Line 3 is absent: no names at all, so a command line that named no
  // file is refused.
  RunResult other = qeb.run({"-d3", "-kkey"});
  EXPECT_EQ(other.exitCode, 9);
  EXPECT_EQ(other.out, "");
  // Compared whole, so that any further line on standard error fails the test.
  EXPECT_EQ(other.err, "qeb: no file named; nothing was done\nqeb -h lists the options\n");
  EXPECT_FALSE(fileExists(qeb.work / "x.txt"));
}

TEST(OptionLine, ConfigurationIsNamedAfterTheExecutable) {
  ConfiguredQeb qeb("[OPTION]\nOpt0=-a4\n", "tool");
  // A decoy in the same directory: mask 2 in the container would mean that the fixed name qeb.cfg
  // was read instead of the program's own, whose line gives 4.
  writeText(fs::path(qeb.program).parent_path() / "qeb.cfg", "[OPTION]\nOpt0=-a2\n");
  writeText(qeb.work / "x.txt", "plain text");
  RunResult r = qeb.run({"-e", "-kkey", "x.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(recordedIn(qeb.work / "x.QEB").cipherMask, 4);
}

TEST(Configuration, ReadErrorEndsTheRunBeforeAnyFile) {
  ConfiguredQeb qeb("");
  fs::remove(fs::path(qeb.program).parent_path() / "qeb.cfg");
  // A directory in the file's place can be found but not read as a file, for root too, which makes
  // a read error that does not depend on permissions.
  fs::create_directory(fs::path(qeb.program).parent_path() / "qeb.cfg");
  writeText(qeb.work / "x.txt", "plain text");
  // Once encrypting and once listing: the error has to end the run in either mode, even though the
  // list run needs no key.
  for (auto args : std::vector<std::vector<std::string>>{{"-e", "-kkey", "x.txt"}, {"x.txt"}}) {
    RunResult r = qeb.run(args);
    EXPECT_EQ(r.exitCode, exitStatusOf(kMsgReadFailed)) << r.err;
    EXPECT_TRUE(contains(r.err, messageLead(kMsgReadFailed))) << r.err;
    // No x.QEB beside it means that the run ended before it made any output.
    EXPECT_EQ(filesIn(qeb.work), std::set<std::string>{"x.txt"});
    EXPECT_EQ(readText(qeb.work / "x.txt"), "plain text");
  }
}

// ---------------------------------------------------------------------------
// Where the configuration file is looked for: the user's own
// ($XDG_CONFIG_HOME/qeb/qeb.cfg, else ~/.config/qeb/qeb.cfg), the system's,
// then beside the program; the first that is there is the one read, and
// --version names it.

struct PlaceCase {
  const char* name;
  bool xdgFile;             // a file under the XDG directory
  bool homeFile;            // a file under ~/.config
  std::string xdgVariable;  // "xdg": the XDG directory, "" empty, else as it is
  int cipherMask;           // of the option line that was applied
  std::string read;         // "xdg", "home" or "beside": the file --version names
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class ConfigurationPlace : public ::testing::TestWithParam<PlaceCase> {};

// The three places hold different masks, 2 for the XDG directory, 3 for ~/.config and 4 beside the
// program, so the container's header tells which file was read. The --version run then has to name
// that same file.
TEST_P(ConfigurationPlace, TheFirstThatIsThereIsRead) {
  const PlaceCase& c = GetParam();
  // This file is there in every case, so it is what the run falls back on when the user's places
  // hold nothing.
  ConfiguredQeb qeb("[OPTION]\nOpt0=-a4\n");
  TempDir xdg, home;
  if (c.xdgFile) {
    fs::create_directories(xdg.path() / "qeb");
    writeText(xdg.path() / "qeb" / "qeb.cfg", "[OPTION]\nOpt0=-a2\n");
  }
  if (c.homeFile) {
    fs::create_directories(home.path() / ".config" / "qeb");
    writeText(home.path() / ".config" / "qeb" / "qeb.cfg", "[OPTION]\nOpt0=-a3\n");
  }
  writeText(qeb.work / "x.txt", "plain text");
  RunSpec spec = qeb.runSpec({"-e", "-m", "-kkey", "x.txt"});
  // HOME is pointed at a temporary directory as well, so that a configuration of the person
  // running the tests cannot take part.
  spec.environment = {{"XDG_CONFIG_HOME", c.xdgVariable == "xdg" ? xdg.path().string() : c.xdgVariable},
                      {"HOME", home.path().string()}};
  RunResult r = runQeb(spec);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(recordedIn(qeb.work / "x.QEB").cipherMask, c.cipherMask);

  // Only the arguments change. Program and environment stay as they were, so --version has to
  // arrive at the same file as the run before.
  spec.args = {"--version"};
  r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string named = c.read == "xdg"    ? (xdg.path() / "qeb" / "qeb.cfg").string()
                            : c.read == "home" ? (home.path() / ".config" / "qeb" / "qeb.cfg").string()
                                               : (fs::path(qeb.program).parent_path() / "qeb.cfg").string();
  // The line ends on both sides make the path match in full, as a line of its own.
  EXPECT_TRUE(contains(r.out, "\nconfiguration file: " + named + "\n")) << r.out;
}

// For HomeWithoutXdg and RelativeXdgCountsAsUnset the XDG file exists all the same, but the
// variable does not lead to it: empty or relative, it counts as unset and ~/.config is used, which
// gives mask 3.
INSTANTIATE_TEST_SUITE_P(Places, ConfigurationPlace,
                         ::testing::Values(PlaceCase{"XdgFirst", true, true, "xdg", 2, "xdg"},
                                           // With the variable set, ~/.config is not where the
                                           // user's file is.
                                           PlaceCase{"XdgSetWithoutFileSkipsHome", false, true, "xdg", 4, "beside"},
                                           PlaceCase{"HomeWithoutXdg", true, true, "", 3, "home"},
                                           PlaceCase{"RelativeXdgCountsAsUnset", true, true, "relative/dir", 3, "home"},
                                           PlaceCase{"BesideTheProgramLast", false, false, "", 4, "beside"}),
                         [](const ::testing::TestParamInfo<PlaceCase>& p) { return std::string(p.param.name); });

TEST(ConfigurationPlace, VersionSaysWhereNoneWasFound) {
  TempDir empty;
  ConfiguredQeb qeb("");
  // ConfiguredQeb has always written one by now, so it has to be taken away again.
  fs::remove(fs::path(qeb.program).parent_path() / "qeb.cfg");
  RunSpec spec = qeb.runSpec({"--version"});
  spec.environment = {{"XDG_CONFIG_HOME", empty.path().string()}};
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The exit code holds on any machine and is checked first; the text below holds only where the
  // system's file is absent.
  if (fs::exists("/etc/qeb.cfg")) GTEST_SKIP() << "this machine has /etc/qeb.cfg";
  // The places are listed in the order in which they are searched, and ~/.config is not named, as
  // the XDG variable replaces it.
  EXPECT_TRUE(contains(r.out, "\nconfiguration file: none (looked for " + (empty.path() / "qeb" / "qeb.cfg").string() +
                                  ", /etc/qeb.cfg, " + (fs::path(qeb.program).parent_path() / "qeb.cfg").string() +
                                  ")\n"))
      << r.out;
}

// A configuration file that another user may have written is not taken:
// its option lines and keys would steer the run. The run ends before any
// file, naming the file and why.
TEST(ConfigurationPlace, OneOthersMayWriteIsRefused) {
  struct Case {
    const char* name;
    fs::perms mode;
    bool otherOwner;
    std::string why;
  };
  // Mode 0644, which qeb accepts. Each of the first two cases adds one write bit, giving 0664 and
  // 0646, so that the refusal can come from that bit alone.
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read;
  for (const Case& c : {Case{"GroupWritable", readable | fs::perms::group_write, false, "its group may write it"},
                        Case{"WorldWritable", readable | fs::perms::others_write, false, "every user may write it"},
                        Case{"AnotherUsers", readable, true, "it belongs to another user"}}) {
    SCOPED_TRACE(c.name);
    // Passes over this one case; GTEST_SKIP would mark the whole test as skipped although the
    // other two had run.
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root can give a file away
    TempDir xdg;
    // A usable file lies beside the program with mask 4. The refusal must not lead on to it: the
    // run has to end instead.
    ConfiguredQeb qeb("[OPTION]\nOpt0=-a4\n");
    fs::create_directories(xdg.path() / "qeb");
    const fs::path config = xdg.path() / "qeb" / "qeb.cfg";
    writeText(config, "[OPTION]\nOpt0=-a2\n");
    // Replaces the mode outright, so the umask under which the file was written plays no part.
    fs::permissions(config, c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(config.c_str(), 65534, 65534), 0);
    }
    writeText(qeb.work / "x.txt", "plain text");
    for (auto args : std::vector<std::vector<std::string>>{{"-e", "-m", "-kkey", "x.txt"}, {"x.txt"}}) {
      RunSpec spec = qeb.runSpec(args);
      spec.environment = {{"XDG_CONFIG_HOME", xdg.path().string()}};
      RunResult r = runQeb(spec);
      // A refused file ends the run with the same code as one that cannot be read; only the reason
      // in the message differs.
      EXPECT_EQ(r.exitCode, exitStatusOf(kMsgReadFailed)) << r.err;
      EXPECT_TRUE(contains(r.err, config.string() + ": " + messageLead(kMsgReadFailed))) << r.err;
      EXPECT_TRUE(contains(r.err, c.why)) << r.err;
      EXPECT_EQ(filesIn(qeb.work), std::set<std::string>{"x.txt"});
    }
  }
}

// Root's file serves every user: another user runs with it.
TEST(ConfigurationPlace, RootsFileIsTakenByAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run qeb as another user";
  TempDir xdg, work;
  // The other user has to be able to pass through this directory to reach the file, which a
  // private temporary directory would prevent.
  fs::permissions(xdg.path(), fs::perms(0755));
  // Open to all, because the run creates x.QEB here as the other user and not as root.
  fs::permissions(work.path(), fs::perms(0777));
  fs::create_directories(xdg.path() / "qeb");
  fs::permissions(xdg.path() / "qeb", fs::perms(0755));
  writeText(xdg.path() / "qeb" / "qeb.cfg", "[OPTION]\nOpt0=-a2\n");
  // Set outright rather than left to the umask: with a write bit for group or others the file
  // would be refused for that reason.
  fs::permissions(xdg.path() / "qeb" / "qeb.cfg", fs::perms(0644));
  writeText(work / "x.txt", "plain text");
  fs::permissions(work.path() / "x.txt", fs::perms(0644));
  RunSpec spec;
  spec.directory = work.path().string();
  spec.args = {"-e", "-m", "-kkey", "x.txt"};
  // The run is made as this user, while the configuration file still belongs to root.
  spec.user = 65534;
  spec.environment = {{"XDG_CONFIG_HOME", xdg.path().string()}};
  RunResult r = runQeb(spec);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The default mask is 1, so a 2 shows that the file was not merely tolerated but applied.
  EXPECT_EQ(recordedIn(work / "x.QEB").cipherMask, 2);
}

// ---------------------------------------------------------------------------
// The key list

const std::string kNumberPrompt = "Pick a key: ";

struct KeyNumberCase {
  const char* name;
  // Without a terminal the number and the typed key both come from here, one line after the other.
  std::string input;  // standard input: the number line, then any typed key
  int exitCode;
  bool typedKey;  // the run went on to the typed-key prompt
};

void PrintTo(const KeyNumberCase& c, std::ostream* os) { *os << c.name; }

class KeyNumber : public ::testing::TestWithParam<KeyNumberCase> {};

TEST_P(KeyNumber, ChoosesAListKeyOrFallsBackToTyping) {
  const KeyNumberCase& c = GetParam();
  // Key3 is the right key, Key1 a wrong one, and Key30 names a key file that does not exist, so
  // the exit code shows which entry was taken. The own text for the number prompt keeps it apart
  // from the prompt for a typed key.
  ConfiguredQeb qeb(
      "[KEY]\nKey1=first key\nKey3=three\nKey30=#no such key file\n"
      "[MESSAGE]\nMessageDefault=" +
      kNumberPrompt + "\n");
  makeContainers(qeb.work, {"x.txt"}, "three");
  const MessageTable messages = builtInMessages();

  RunResult r = qeb.run({"-d", "-m", "x.QEB"}, c.input);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_TRUE(contains(r.err, kNumberPrompt)) << r.err;
  // Checked both ways: the prompt has to appear when a key is to be typed, and must not appear
  // when a list key was chosen or the number refused.
  EXPECT_EQ(contains(r.err, messages.slots[kSlotFirstKeyPrompt]), c.typedKey) << r.err;
  // No key text of the list is ever shown.
  EXPECT_FALSE(contains(r.err + r.out, "first key"));
  EXPECT_FALSE(contains(r.err + r.out, "three"));
  // In the failing cases the exit code is also the number of the message, which is why it can be
  // turned back into a MessageCode to find the text expected.
  if (c.exitCode == 0) {
    EXPECT_EQ(readText(qeb.work / "x.txt"), "contents of x.txt");
  } else {
    // A fatal end shows the message of its own code and leaves no output.
    EXPECT_TRUE(contains(r.err, messageLead(static_cast<MessageCode>(c.exitCode)))) << r.err;
    EXPECT_EQ(filesIn(qeb.work), std::set<std::string>{"x.QEB"});
  }
}

// In OnlyThreeCharactersCount the answer 0003 is read as 000, which means typing; the leftover 3
// does not run into the key, or "three" would not decrypt. Numbers above 30, negative ones and
// absent entries end the run instead of falling back to typing, as an empty line or letters do.
INSTANTIATE_TEST_SUITE_P(
    Answers, KeyNumber,
    ::testing::Values(KeyNumberCase{"ChosenKeyDecrypts", "3\n", 0, false},
                      KeyNumberCase{"BlanksBeforeTheNumber", " 3\n", 0, false},
                      KeyNumberCase{"OnlyThreeCharactersCount", "0003\nthree\n", 0, true},
                      KeyNumberCase{"ChosenKeyIsTheOneUsed", "1\n", exitStatusOf(kMsgWrongKey), false},
                      KeyNumberCase{"ZeroMeansTyping", "0\nthree\n", 0, true},
                      KeyNumberCase{"EmptyLineMeansTyping", "\nthree\n", 0, true},
                      KeyNumberCase{"LettersMeanTyping", "abc\nthree\n", 0, true},
                      KeyNumberCase{"AboveThirty", "31\n", exitStatusOf(kMsgNoSuchKeyNumber), false},
                      KeyNumberCase{"Negative", "-1\n", exitStatusOf(kMsgNoSuchKeyNumber), false},
                      KeyNumberCase{"AbsentEntry", "5\n", exitStatusOf(kMsgNoSuchKeyNumber), false},
                      KeyNumberCase{"EntryNamingAMissingKeyFile", "30\n", exitStatusOf(kMsgNoKeyFile), false}),
    [](const ::testing::TestParamInfo<KeyNumberCase>& param) { return std::string(param.param.name); });

TEST(KeyList, ChosenKeyEncryptsWithoutConfirmation) {
  ConfiguredQeb qeb("[KEY]\nKey1=list key\n");
  writeText(qeb.work / "x.txt", "plain text");
  // One line only: a second entry would find the input ended.
  RunResult r = qeb.run({"-e", "-m", "x.txt"}, "1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Taken away so that the text compared at the end can only come from decrypting.
  fs::remove(qeb.work / "x.txt");

  // Half of the entry must not open the container: the blank belongs to the key, and the list
  // entry was used up to its end.
  RunResult wrong = runQeb(qeb.work.path().string(), {"-d", "-m", "-klist", "x.QEB"});
  EXPECT_EQ(wrong.exitCode, exitStatusOf(kMsgWrongKey));
  RunResult right = runQeb(qeb.work.path().string(), {"-d", "-m", "-klist key", "x.QEB"});
  EXPECT_EQ(right.exitCode, 0) << right.err;
  EXPECT_EQ(readText(qeb.work / "x.txt"), "plain text");
}

TEST(KeyList, EncryptingRefusesAnEmptyOrMalformedEntry) {
  // Key1 has no text, and Key2 is a hex key, marked by its leading '=', with only 3 digits. Both
  // are refused for encrypting; Key3 is merely longer than the cipher can use.
  ConfiguredQeb qeb("[KEY]\nKey1=\nKey2==ABC\nKey3=a pass phrase of many words\n");
  writeText(qeb.work / "x.txt", "plain text");
  for (const char* number : {"1\n", "2\n"}) {
    RunResult r = qeb.run({"-e", "-m", "x.txt"}, number);
    EXPECT_EQ(r.exitCode, exitStatusOf(kMsgEmptyKey)) << number << r.err;
    EXPECT_EQ(filesIn(qeb.work), std::set<std::string>{"x.txt"});
  }
  RunResult r = qeb.run({"-e", "-m", "x.txt"}, "3\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // FEAL-N alone takes key bytes 0-7: only 8 of the phrase's characters count.
  EXPECT_TRUE(contains(r.err, "only the first 8 characters of the key count")) << r.err;
  // Decrypting takes the entries as the format converts them.
  fs::remove(qeb.work / "x.txt");
  // The 3 digits and 29 zeros make 32, a full key of 16 bytes. This is what the short entry =ABC
  // stands for when decrypting: filled up with zeros on the right. The input is x.QEB itself, as
  // x.txt is gone.
  ASSERT_EQ(
      runQeb(qeb.work.path().string(), {"-e", "-m", "-k=ABC" + std::string(29, '0'), "-oy.QEB", "x.QEB"}).exitCode, 0);
  // Choosing entry 2 has to give the same key as the 32 digits written out above; any other
  // conversion would end in a wrong key.
  r = qeb.run({"-d", "-m", "-oback", "y.QEB"}, "2\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(KeyList, NoNumberAskedWithoutEntryOne) {
  // Two usable entries, but no Key1: it is the first entry that decides whether a number is asked
  // for.
  ConfiguredQeb qeb("[KEY]\nKey2=two\nKey3=three\n[MESSAGE]\nMessageDefault=" + kNumberPrompt + "\n");
  makeContainers(qeb.work, {"x.txt"}, "three");
  // The only line of input is the key itself. Were a number asked for first, this line would be
  // used up as its answer.
  RunResult r = qeb.run({"-d", "-m", "x.QEB"}, "three\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(contains(r.err, kNumberPrompt)) << r.err;
  EXPECT_EQ(readText(qeb.work / "x.txt"), "contents of x.txt");
}

TEST(KeyList, NotAskedWhenAKeyIsGivenOrInListMode) {
  ConfiguredQeb qeb("[KEY]\nKey1=one\n[MESSAGE]\nMessageDefault=" + kNumberPrompt + "\n");
  makeContainers(qeb.work, {"x.txt"}, "key");
  for (auto args : std::vector<std::vector<std::string>>{{"-d", "-kkey", "x.QEB"}, {"x.QEB"}}) {
    // No input is supplied, since neither run has anything to ask: the first is given its key, the
    // second only lists.
    RunResult r = qeb.run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(contains(r.err, kNumberPrompt)) << r.err;
  }
  EXPECT_EQ(readText(qeb.work / "x.txt"), "contents of x.txt");
}

// Standard input that carries the input is never read for a key number
// either: without a terminal the run stops and writes nothing; with one
// the number is typed there.
TEST(KeyList, NumberIsNeverReadFromStandardInputThatCarriesTheInput) {
  ConfiguredQeb qeb("[KEY]\nKey1=list key\n[MESSAGE]\nMessageDefault=" + kNumberPrompt + "\n");
  // Begins with a line that would be a valid answer, so a run that wrongly took the number from
  // standard input would choose Key1 and succeed unnoticed.
  const std::string plain = "1\nthe rest of a private text\n";
  RunResult r = qeb.run({"-e", "-m", "-oout.QEB", "/dev/stdin"}, plain);
  EXPECT_EQ(r.exitCode, exitStatusOf(kMsgReadFailed)) << r.err;
  EXPECT_TRUE(contains(r.err, "/dev/stdin: is standard input")) << r.err;
  EXPECT_TRUE(filesIn(qeb.work).empty());

  writeText(qeb.work / "plain", plain);
  RunSpec spec;
  spec.program = "/bin/sh";
  spec.directory = qeb.work.path().string();
  // Inside the pipeline standard input is the pipe from cat, while the session's terminal is still
  // there to be asked. The quotes keep the program's path one word for the shell.
  spec.args = {"-c", "cat plain | '" + qeb.program + "' -e -m -oout.QEB /dev/stdin"};
  {
    PtySession session(spec);
    ASSERT_TRUE(session.waitFor(kNumberPrompt)) << session.transcript();
    // A carriage return is what the Enter key sends on a terminal.
    session.send("1\r");
    RunResult typed = session.finish();
    EXPECT_EQ(typed.exitCode, 0) << typed.out;
  }
  r = runQeb(qeb.work.path().string(), {"-d", "-m", "-klist key", "-oback", "out.QEB"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The leading "1" line has to be there too: no part of the input was taken as an answer.
  EXPECT_EQ(readText(qeb.work / "back"), plain);
}

// ---------------------------------------------------------------------------
// Prompts

TEST(Prompts, ConfiguredPromptsAppearOnTheTerminal) {
  const std::string sixty = "Enter the phrase that guards these files, then Enter: 123456";
  // Guards the text itself: the checks at 50 and 51 characters mean nothing unless it is longer
  // than the limit.
  ASSERT_EQ(sixty.size(), 60u);
  ConfiguredQeb qeb("[MESSAGE]\nMessageFirst=" + sixty + "\nMessageSecond=Once more: \n");
  writeText(qeb.work / "x.txt", "plain text");
  {
    // The prompts need a terminal of their own here. Each answer is sent only after its prompt has
    // appeared, so the order of the two is checked as well.
    PtySession session(qeb.runSpec({"-e", "-m", "x.txt"}));
    ASSERT_TRUE(session.waitFor(sixty.substr(0, 50))) << session.transcript();
    session.send("pty key\r");
    ASSERT_TRUE(session.waitFor("Once more: ")) << session.transcript();
    session.send("pty key\r");
    RunResult r = session.finish();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The prompt keeps its first 50 characters only.
    EXPECT_FALSE(contains(r.out, sixty.substr(0, 51))) << r.out;
    // The configured text replaces the built-in prompt; it is not shown in addition to it.
    EXPECT_FALSE(contains(r.out, builtInMessages().slots[kSlotFirstKeyPrompt])) << r.out;
  }
  fs::remove(qeb.work / "x.txt");
  // Opened by the plain qeb with the key as an argument, which shows that the typed key was taken
  // without the Enter that ended it.
  RunResult r = runQeb(qeb.work.path().string(), {"-d", "-m", "-kpty key", "x.QEB"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(qeb.work / "x.txt"), "plain text");
}

TEST(Prompts, EmptyConfiguredPromptShowsNothing) {
  // An entry that is there but empty differs from one that is absent: it replaces the built-in
  // prompt with nothing.
  ConfiguredQeb qeb("[MESSAGE]\nMessageFirst=\n");
  makeContainers(qeb.work, {"x.txt"}, "key");
  RunResult r = qeb.run({"-d", "-m", "x.QEB"}, "key\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Only the line end after the entry is left of the prompt.
  EXPECT_EQ(r.err, "\n");
}

// ---------------------------------------------------------------------------
// List files

TEST(ListFile, NamesJoinTheOthersInOrderAsWritten) {
  ConfiguredQeb qeb("[OPTION]\nOpt0=b.QEB\n");
  makeContainers(qeb.work, {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}, "key");
  // Mixes the separators on purpose: line feed, tab, blanks and a carriage return with line feed,
  // and a last name with no line end after it. Five sources of names follow from it being read
  // correctly, a.QEB to e.QEB, along with two words that are no files.
  writeText(qeb.work / "names", "d.QEB\n\t*.QEB  -a4\r\ne.QEB");
  RunResult r = qeb.run({"c.QEB", "@names"}, std::nullopt, "a.QEB");
  EXPECT_EQ(r.exitCode, 1) << "two names are no files: " << r.err;
  // Environment, option line, command line, list file.
  std::size_t last = 0;
  // Each name has to stand further on in the listing than the one before, which proves the order
  // of the sources and not just that the names are there.
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
    std::size_t at = r.out.find(name);
    ASSERT_NE(at, std::string::npos) << name << "\n" << r.out;
    EXPECT_GT(at, last) << name;
    last = at;
  }
  // Neither a pattern nor an option in a list file: both are names.
  EXPECT_TRUE(contains(r.err, "*.QEB: " + messageLead(kMsgCannotRead))) << r.err;
  // Had -a4 been taken as an option, no message would name it as a file that cannot be read.
  EXPECT_TRUE(contains(r.err, "-a4: " + messageLead(kMsgCannotRead))) << r.err;
}

TEST(ListFile, NamesAreEncryptedLikeOthersAndAnUnopenableListAddsNone) {
  TempDir work;
  writeText(work / "a.txt", "first");
  writeText(work / "b.txt", "second");
  writeText(work / "names", "a.txt b.txt");
  RunResult r = runQeb(work.path().string(), {"-e", "-m", "-kkey", "@names"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The list file itself is not encrypted: there is no names.QEB.
  EXPECT_EQ(filesIn(work), (std::set<std::string>{"a.txt", "b.txt", "names", "a.QEB", "b.QEB"}));

  // The last '@' word counts; its list cannot be opened: it is named, with
  // the reason, and passed over; no names are left, and no key is asked for.
  RunResult none = runQeb(work.path().string(), {"-e", "-kkey", "@names", "@missing"});
  // A list that cannot be opened is an error of the run, but not a fatal one: the exit code is 1,
  // as for a named file that cannot be read, and not 9 as when no file was named.
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "qeb: @names: is replaced by a later @ word: only the last list file counts, this one is not read\n"
            "qeb: missing: cannot be read (No such file or directory); passed over\n");
}

}  // namespace
}  // namespace qeb::test
