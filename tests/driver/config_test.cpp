// The configuration reader: sections, numbered entries, prompts, line
// pieces, and what a missing or unreadable file leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "driver/config.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

using test::TempDir;
using test::writeText;

// These tests run readConfig over small configuration texts and check what it leaves in three
// tables: option lines, keys and prompts. Each case writes its text to a fresh temporary
// directory, pre-fills the first two tables with leftovers, starts the prompts from the built-in
// ones, and then compares every slot, named or not. So a case fails if the reader misses an entry,
// sets an extra one or leaves old content behind. Two plain tests after the table cover a file
// that is missing and one that opens but cannot be read.
struct ConfigCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  std::string text;
  std::map<std::size_t, std::string> options;  // option lines set; the rest none
  std::map<std::size_t, std::string> keys;     // keys set; the rest none
  std::map<std::size_t, std::string> prompts;  // slots changed; the rest built in
};

// googletest finds this by argument type, so it must stay in the same namespace as ConfigCase;
// without it a failure would print the struct as raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// Tables full of leftovers, so that clearing them is seen.
void fillStale(OptionLines& optionLines, KeyList& keyList) {
  for (auto& line : optionLines.lines) line = "stale";
  for (auto& entry : keyList.entries) entry = "stale";
}

// Needs only size() and operator[], so option lines and keys share it. The loop ends at
// table.size(), so a number in set at or past that end is never compared; keep expected numbers
// within the table.
template <typename Table>
void expectTable(const Table& table, const std::map<std::size_t, std::string>& set, const char* what) {
  for (std::size_t n = 0; n < table.size(); ++n) {
    auto it = set.find(n);
    // An optional keeps an empty entry apart from an absent one: "Key2=" must give "", while a key
    // never mentioned must give no value.
    std::optional<std::string> expected;
    if (it != set.end()) expected = it->second;
    EXPECT_EQ(table[n], expected) << what << ' ' << n;
  }
}

// A slot missing from set must still hold its built-in text, so a prompt written to the wrong slot
// fails twice: once where it landed and once where it was expected.
void expectPrompts(const MessageTable& messages, const std::map<std::size_t, std::string>& set) {
  const MessageTable builtIn = builtInMessages();
  for (std::size_t slot = 0; slot < messages.slots.texts.size(); ++slot) {
    auto it = set.find(slot);
    EXPECT_EQ(messages.slots.texts[slot], it != set.end() ? it->second : builtIn.slots.texts[slot]) << "slot " << slot;
  }
}

// The instantiation below runs these as "Files/ReadConfig", apart from the plain "ReadConfig"
// tests further down; a filter on "ReadConfig.*" picks only the plain ones.
class ReadConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ReadConfig, FillsTheTablesAsTheLinesSay) {
  const ConfigCase& c = GetParam();
  TempDir dir;
  writeText(dir / "qeb.cfg", c.text);
  OptionLines optionLines;
  KeyList keyList;
  fillStale(optionLines, keyList);
  // Prompts begin as the built-ins, not as leftovers, because a read replaces only the prompts the
  // file names.
  MessageTable messages = builtInMessages();

  EXPECT_EQ(readConfig(dir / "qeb.cfg", optionLines, keyList, messages), ConfigResult::read);
  expectTable(optionLines.lines, c.options, "option line");
  expectTable(keyList.entries, c.keys, "key");
  expectPrompts(messages, c.prompts);
}

// Parentheses matter: with braces, n and c would be taken as a list of two characters.
std::string repeat(std::size_t n, char c) { return std::string(n, c); }

// Longer than the 50 characters a prompt keeps; the expected text stops after "ple" of "please".
const std::string kSixty = "Type the key of this archive, then press Enter please: ....";

// Several cases sit exactly on a limit. "Key1" and 45 dots put the equals sign at character 50,
// which is accepted; 46 dots put it at 51, and the line is ignored. "Key1=" and 250 letters fill
// one piece of 255, so the "Key2=" that follows on the same line starts a new piece and counts as
// an entry of its own. Opt10 and Opt-1 fall outside 0 to 9, as Key0 and Key31 fall outside 1 to
// 30.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadConfig,
    ::testing::Values(
        ConfigCase{"Empty", "", {}, {}, {}},
        ConfigCase{"CommentsOnly", "; options\n;[OPTION]\n;Opt0=-a4\n\n; keys\n", {}, {}, {}},
        ConfigCase{"NoSectionLine", "Opt0=-a4\nKey1=abc\nMessageFirst=Hi\n[OPTIONS]\nOpt1=-a2\n", {}, {}, {}},
        ConfigCase{"SectionNamesHaveCaseAndStartTheLine",
                   "[option]\nOpt0=-a4\n[Key]\nKey1=abc\n [KEY]\nKey2=abc\n",
                   {},
                   {},
                   {}},
        ConfigCase{"TextAfterSectionNameIgnored", "[KEY] keys follow\nKey1=abc\n", {}, {{1, "abc"}}, {}},
        ConfigCase{"OptionNumbersZeroToNine",
                   "[OPTION]\nOpt10=-a7\nOpt-1=-a7\nOpt9=-a7\nOpt0=-c2\n",
                   {{9, "-a7"}, {0, "-c2"}},
                   {},
                   {}},
        ConfigCase{"KeyNumbersOneToThirtyLaterReplaces",
                   "[KEY]\nKey0=x\nKey31=x\nKey3=first\nKey3=second\nKey2=\nKey30=last\n",
                   {},
                   {{2, ""}, {3, "second"}, {30, "last"}},
                   {}},
        ConfigCase{"NumbersReadLikeTheCLibrary",
                   "[OPTION]\nOpt=zero\nOpt 4=four\nOpt+6=six\nOpt 08=eight\n"
                   "[KEY]\nKey07=seven\nKey\t5=five\n",
                   {{0, "zero"}, {4, "four"}, {6, "six"}, {8, "eight"}},
                   {{7, "seven"}, {5, "five"}},
                   {}},
        ConfigCase{"EntryNamesHaveCase", "[OPTION]\nopt1=x\nOPT2=x\n[KEY]\nkey1=x\n", {}, {}, {}},
        ConfigCase{"TextAfterTheFirstEqualsKeptAsIs",
                   "[KEY]\nKey1 = abc \nKey2==x\n[OPTION]\nOpt1=-a4 -c2\nOpt2=-kx=y\n",
                   {{1, "-a4 -c2"}, {2, "-kx=y"}},
                   {{1, " abc "}, {2, "=x"}},
                   {}},
        ConfigCase{"EqualsWithinTheFirstFiftyCharacters",
                   "[KEY]\nKey1" + repeat(45, '.') + "=in\nKey2" + repeat(46, '.') + "=out\n",
                   {},
                   {{1, "in"}},
                   {}},
        ConfigCase{"LineWithoutEqualsIgnoredAfterALongerOne",
                   "[KEY]\nKey1" + repeat(30, 'x') + "=long\nKey2abc\n[OPTION]\nOpt3\n",
                   {},
                   {{1, "long"}},
                   {}},
        ConfigCase{
            "LongLineReadInPiecesOf255",
            "[KEY]\nKey1=" + repeat(250, 'a') + "Key2=" + repeat(40, 'b') + "\nKey4=" + repeat(250, 'c') + "\nKey5=x\n",
            {},
            {{1, repeat(250, 'a')}, {2, repeat(40, 'b')}, {4, repeat(250, 'c')}, {5, "x"}},
            {}},
        ConfigCase{"PromptsKeepFiftyCharacters",
                   "[MESSAGE]\nMessageFirst=" + kSixty +
                       "\nMessageSecond=Again: \nMessageDefault=Number? \nmessagefirst=x\n"
                       "MessageFirst =y\n",
                   {},
                   {},
                   {{1, kSixty.substr(0, 50)}, {2, "Again: "}, {5, "Number? "}}},
        ConfigCase{"PromptLineAloneGivesAnEmptyPrompt", "[MESSAGE]\nMessageFirst=\n", {}, {}, {{1, ""}}},
        ConfigCase{"SectionsInAnyOrderAndRepeated",
                   "[MESSAGE]\nMessageSecond=Again: \nKey3=c\n[KEY]\nKey1=a\nOpt1=not an option\n"
                   "MessageFirst=not a prompt\n[OPTION]\nOpt1=-a2\nKey2=not a key\n[KEY]\nKey2=b\n",
                   {{1, "-a2"}},
                   {{1, "a"}, {2, "b"}},
                   {{2, "Again: "}}},
        ConfigCase{"CommentsAndEmptyLinesWithinASection", "[KEY]\n;Key1=x\n\nKey2=y\n", {}, {{2, "y"}}, {}},
        ConfigCase{
            "LineEnds", "[KEY]\r\nKey1=abc\r\nKey2=a\rb\nKey3=last", {}, {{1, "abc"}, {2, "a\rb"}, {3, "last"}}, {}}),
    [](const ::testing::TestParamInfo<ConfigCase>& param) { return std::string(param.param.name); });

TEST(ReadConfig, MissingFileClearsTheTablesAndKeepsThePrompts) {
  TempDir dir;
  OptionLines optionLines;
  KeyList keyList;
  fillStale(optionLines, keyList);
  MessageTable messages = builtInMessages();
  // Nothing was written to the directory, so the file is absent; the stale entries must go all the
  // same.
  EXPECT_EQ(readConfig(dir / "qeb.cfg", optionLines, keyList, messages), ConfigResult::missing);
  expectTable(optionLines.lines, {}, "option line");
  expectTable(keyList.entries, {}, "key");
  expectPrompts(messages, {});
}

TEST(ReadConfig, ReadErrorIsReportedAndKeepsNothing) {
  TempDir dir;
  OptionLines optionLines;
  KeyList keyList;
  fillStale(optionLines, keyList);
  MessageTable messages = builtInMessages();
  // A directory opens for reading, but reading it fails.
  if (!test::directoryOpensAsFile(dir.path())) GTEST_SKIP() << test::kNoDirectoryOpens;
  // The directory itself is passed as the configuration file, so the failure comes after a
  // successful open and must be told apart from a missing file.
  EXPECT_EQ(readConfig(dir.path().string(), optionLines, keyList, messages), ConfigResult::readError);
  expectTable(optionLines.lines, {}, "option line");
  expectTable(keyList.entries, {}, "key");
}

}  // namespace
}  // namespace qeb
