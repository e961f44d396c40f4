/*
 * Feeds word lists to parseOptions and checks what it leaves behind: the option fields, the key,
 * the collected file names, the text on standard error and the exit code. The tests call
 * setDefaults first, so a field that differs afterwards was changed by a word. Many cases are rows
 * of a table, run by one parameterised test that captures the output streams around the call. The
 * later tests check the helpers decimalValue, splitWords and blankKeyValues directly, with exact
 * texts at the edges of what they accept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/messages.hpp"
#include "driver/options.hpp"
#include "platform/command_line.hpp"
#include "platform/system_words.hpp"
#include "platform/text.hpp"
#include "support/reasons.hpp"

namespace qeb {
namespace {

// The line that points a refused command line to the help, with the help
// option as this system's users type it.
std::string helpHint() { return "\nqeb " + std::string(systemWords().helpOption) + " lists the options\n"; }

// The fields an option can change, as one comparable value.
struct Fields {
  // Initialisers go by position, and every field is an int, so a swap here without the same swap
  // in fieldsOf() and kDefaults would still compile and compare the wrong values.
  int rounds, chainMode, cipherMask, mode, restoreTime, encryptName, verbose, sourceDisposal, container, optionSet;
  // Comparing all fields at once means a case also fails when an option changes a field it should
  // leave alone.
  bool operator==(const Fields&) const = default;
};

// The two enumerations become plain numbers, so with() can reach every field through the same kind
// of member pointer.
Fields fieldsOf(const Options& s) {
  return {s.rounds,      s.chainMode,   s.cipherMask, static_cast<int>(s.mode),
          s.restoreTime, s.encryptName, s.verbose,    static_cast<int>(s.sourceDisposal),
          s.container,   s.optionSet};
}

// Googletest finds this operator through the namespace and uses it when a comparison fails;
// without it the failure would show only raw bytes.
std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "rounds " << f.rounds << " chain " << f.chainMode << " mask " << f.cipherMask << " mode " << f.mode
            << " time " << f.restoreTime << " name " << f.encryptName << " verbose " << f.verbose << " disposal "
            << f.sourceDisposal << " container " << f.container << " set " << f.optionSet;
}

// In field order: 8 rounds, chain mode 1, mask 1, mode 2, times restored, names not encrypted,
// verbose, disposal 0, container on, option set 0. Mode 2 means that no direction was chosen, as
// /E gives 0 and -D gives 1. A row that expects plain kDefaults therefore says that its words
// cancel out or change nothing.
const Fields kDefaults{8, 1, 1, 2, 1, 0, 1, 0, 1, 0};

// One list of words parsed in a single call, with its outcome. A refused list must have the
// refused word last, since the test looks for words.back() in the message.
struct OptionCase {
  std::vector<std::string> words;
  bool refused;     // a line naming the word and one pointing to the help, exit code 9
  Fields expected;  // ignored when the word is refused
};

// Prints the words in a failure report in place of raw bytes; the empty list prints nothing.
void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const auto& w : c.words) *os << w << ' ';
}

// The rows are registered as Words/ParseOptions, so the plain TESTs named ParseOptions further
// down form a suite of their own.
class ParseOptions : public ::testing::TestWithParam<OptionCase> {};

// Parses without a place for names, so only the options have an effect. Words that are neither
// names to collect nor options, such as -x or --verbose, pass silently here; UnknownWords checks
// the stricter treatment.
TEST_P(ParseOptions, SetsTheFieldsOrRefusesTheWord) {
  const OptionCase& c = GetParam();
  Options s;
  RunKey key;
  setDefaults(s);
  MessageTable messages = builtInMessages();
  // Both captures are ended before the first assertion. An ASSERT that left the test with a
  // capture still open would make the next capture of that stream abort the program.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  RunEnd end = parseOptions(c.words, s, key.key, {}, messages);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  if (c.refused) {
    // This must be an ASSERT, since the next line reads the value and an empty result has none.
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, kExitRefused);
    EXPECT_EQ(out, "") << "standard output may carry data";
    // One line naming the word, then the pointer to the help.
    EXPECT_EQ(err.rfind("qeb: " + c.words.back() + ": ", 0), 0u) << err;
    // helpHint() begins with the line break that ends the message. When the first break in the
    // text is also the start of the hint, the message is exactly one line long.
    EXPECT_EQ(err.find('\n'), err.find(helpHint())) << err;
    // The hint must also be the end of the text, so nothing may be told after it.
    EXPECT_EQ(err.find(helpHint()) + helpHint().size(), err.size()) << err;
  } else {
    EXPECT_FALSE(end.has_value());
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "") << "a pass without names tells nothing";
    EXPECT_EQ(fieldsOf(s), c.expected);
  }
}

// Works on a copy and returns it, so kDefaults stays as it is and calls can be nested to change
// several fields: with(with(kDefaults, &Fields::mode, 0), &Fields::optionSet, 3) is the result
// expected of -e3.
Fields with(Fields f, int Fields::*field, int value) {
  f.*field = value;
  return f;
}

// A digit right after -r is a power of two, a number after -r= the count itself: -r3 gives 8 and
// -r6 gives 64, as does -r=64, while -r7 would be 128 and is refused. The -s digits run against
// the stored numbers: -s1 gives 2, while -s2 and plain -s give 1. -n switches off both the
// container and the restoring of times; a later -t+ brings back only the times, a later -n+ only
// the container.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseOptions,
    ::testing::Values(
        OptionCase{{}, false, kDefaults}, OptionCase{{"-r6"}, false, with(kDefaults, &Fields::rounds, 64)},
        OptionCase{{"-r3"}, false, with(kDefaults, &Fields::rounds, 8)},
        OptionCase{{"-r1"}, false, with(kDefaults, &Fields::rounds, 2)},
        OptionCase{{"-r=32"}, false, with(kDefaults, &Fields::rounds, 32)},
        OptionCase{{"-r=64"}, false, with(kDefaults, &Fields::rounds, 64)}, OptionCase{{"-r7"}, true, {}},
        OptionCase{{"-r8"}, true, {}}, OptionCase{{"-r=65"}, true, {}},
        // Counts FEAL-N does not define are refused like the others.
        OptionCase{{"-r"}, true, {}}, OptionCase{{"-r0"}, true, {}}, OptionCase{{"-r=0"}, true, {}},
        OptionCase{{"-r=7"}, true, {}}, OptionCase{{"-c2"}, false, with(kDefaults, &Fields::chainMode, 2)},
        OptionCase{{"-c0"}, true, {}}, OptionCase{{"-c3"}, true, {}},
        // Values are compared at their full size: no 16-bit wrap to 1.
        OptionCase{{"-c65537"}, true, {}}, OptionCase{{"-a7"}, false, with(kDefaults, &Fields::cipherMask, 7)},
        OptionCase{{"-a0"}, true, {}}, OptionCase{{"-a8"}, true, {}}, OptionCase{{"-a9"}, true, {}},
        OptionCase{{"-t"}, false, with(kDefaults, &Fields::restoreTime, 0)},
        OptionCase{{"-t-"}, false, with(kDefaults, &Fields::restoreTime, 0)},
        OptionCase{{"-t", "-t+"}, false, kDefaults},
        OptionCase{{"-n-"}, false, with(with(kDefaults, &Fields::container, 0), &Fields::restoreTime, 0)},
        OptionCase{{"-n"}, false, with(with(kDefaults, &Fields::container, 0), &Fields::restoreTime, 0)},
        OptionCase{{"-n-", "-t+"}, false, with(kDefaults, &Fields::container, 0)},
        OptionCase{{"-n-", "-n+"}, false, with(kDefaults, &Fields::restoreTime, 0)},
        OptionCase{{"-s1"}, false, with(kDefaults, &Fields::sourceDisposal, 2)},
        OptionCase{{"-s2"}, false, with(kDefaults, &Fields::sourceDisposal, 1)},
        OptionCase{{"-s"}, false, with(kDefaults, &Fields::sourceDisposal, 1)},
        OptionCase{{"-s", "-s-"}, false, kDefaults},
        OptionCase{{"-f"}, false, with(kDefaults, &Fields::encryptName, 1)},
        OptionCase{{"-f", "-f-"}, false, kDefaults}, OptionCase{{"-m"}, false, with(kDefaults, &Fields::verbose, 0)},
        OptionCase{{"-m", "-m+"}, false, kDefaults}, OptionCase{{"/E"}, false, with(kDefaults, &Fields::mode, 0)},
        OptionCase{{"-D"}, false, with(kDefaults, &Fields::mode, 1)},
        OptionCase{{"-e3"}, false, with(with(kDefaults, &Fields::mode, 0), &Fields::optionSet, 3)},
        OptionCase{{"-d9"}, false, with(with(kDefaults, &Fields::mode, 1), &Fields::optionSet, 9)},
        // An option line number outside 0-9 names no line at all.
        OptionCase{{"-e10"}, false, with(with(kDefaults, &Fields::mode, 0), &Fields::optionSet, -1)},
        OptionCase{{"-e-1"}, false, with(with(kDefaults, &Fields::mode, 0), &Fields::optionSet, -1)},
        OptionCase{{"-x", "-", "/", "--verbose", "-h"}, false, kDefaults},
        // Characters an option does not take, and options without a value.
        OptionCase{{"-a"}, true, {}}, OptionCase{{"-aX"}, true, {}}, OptionCase{{"-a7x"}, true, {}},
        OptionCase{{"-c"}, true, {}}, OptionCase{{"-c2q"}, true, {}}, OptionCase{{"-r3x"}, true, {}},
        OptionCase{{"-r="}, true, {}}, OptionCase{{"-r=8x"}, true, {}}, OptionCase{{"-s1missing.txt"}, true, {}},
        OptionCase{{"-s3"}, true, {}}, OptionCase{{"-t++"}, true, {}}, OptionCase{{"-fx"}, true, {}},
        OptionCase{{"-mq"}, true, {}}, OptionCase{{"-n1"}, true, {}}, OptionCase{{"-e3x"}, true, {}},
        OptionCase{{"-dX"}, true, {}},
        OptionCase{{"-t-", "-f+", "-m-", "-s-", "-n+"},
                   false,
                   with(with(with(kDefaults, &Fields::restoreTime, 0), &Fields::encryptName, 1), &Fields::verbose, 0)},
        // A later word overrides an earlier one for the same field.
        OptionCase{{"-a2", "-a4", "-c2", "-c1"}, false, with(kDefaults, &Fields::cipherMask, 4)}));

// Parses the same words twice, first with a list for the names and then without one. Names must
// come out in the order given, while options and '@' words between them are not collected.
TEST(ParseOptions, CollectsFileNamesOnlyWhenAsked) {
  Options s;
  RunKey key;
  setDefaults(s);
  MessageTable messages = builtInMessages();
  // Where paths start with '/', an absolute path is a name; "/s" alone is
  // still the option everywhere. Elsewhere "/tmp/c.txt" would be -t with a
  // value it does not take.
  std::vector<std::string> words{"a.txt", "-e", "@list", "b.txt", "-oout/", "/s", "@"};
  std::vector<std::string> expected{"a.txt", "b.txt"};
  // The parser's own rule is asked which kind of system this is, so the test needs no platform
  // switch.
  if (!slashWordIsOption("/tmp/c.txt")) {
    // Position 5 lies between "-oout/" and "/s". The path thus follows both plain names, which is
    // why it is appended to the expected list.
    words.insert(words.begin() + 5, "/tmp/c.txt");
    expected.push_back("/tmp/c.txt");
  }
  std::vector<std::string> names;
  EXPECT_FALSE(parseOptions(words, s, key.key, {&names, {}, nullptr}, messages));
  EXPECT_EQ(names, expected);
  // Comes from "/s", which stays an option even on systems where the longer "/tmp/c.txt" is a
  // name.
  EXPECT_EQ(s.sourceDisposal, Disposal::remove);
  ASSERT_TRUE(s.listFile.has_value());
  EXPECT_EQ(*s.listFile, "");  // the last '@' word counts, even empty
  ASSERT_TRUE(s.outputSpec.has_value());
  EXPECT_EQ(*s.outputSpec, "out/");

  // A fresh set of options shows that the second pass reads -e by itself. The names in the list
  // are passed over without ending the run.
  Options again;
  setDefaults(again);
  EXPECT_FALSE(parseOptions(words, again, key.key, {}, messages));
  EXPECT_EQ(again.mode, Mode::encrypt);
}

// Each row below sets exactly one of the two flags: a word is either refused on the command line
// or collected as a name.
struct WordCase {
  std::string word;
  bool refusedOnTheCommandLine;  // else taken: a file name, or a word asked for before
  bool name;                     // collected as a file name
};

// The quotes make the empty word visible in a failure report.
void PrintTo(const WordCase& c, std::ostream* os) { *os << '"' << c.word << '"'; }

class UnknownWords : public ::testing::TestWithParam<WordCase> {};

// On the command line a word that is no option ends the run before
// anything is done; in QEB and option lines it is only told about.
TEST_P(UnknownWords, AreRefusedOnTheCommandLineAndToldElsewhere) {
  const WordCase& c = GetParam();
  MessageTable messages = builtInMessages();
  // Each turn starts with fresh options and an empty list, so nothing from the command line turn
  // can reach the other.
  for (bool commandLine : {true, false}) {
    Options s;
    RunKey key;
    setDefaults(s);
    std::vector<std::string> names;
    // The name after the tested word shows that parsing goes on past a word that was only told
    // about.
    std::vector<std::string> words{c.word, "a.txt"};
    testing::internal::CaptureStderr();
    // The second member names the place the words come from and is empty for the command line; the
    // last one selects the strict treatment.
    RunEnd end = parseOptions(words, s, key.key, {&names, commandLine ? "" : "the variable QEB", nullptr, commandLine},
                              messages);
    const std::string err = testing::internal::GetCapturedStderr();
    if (commandLine && c.refusedOnTheCommandLine) {
      ASSERT_TRUE(end.has_value()) << err;
      EXPECT_EQ(*end, kExitRefused);
      // A backward search limited to position 0 can match only at the start, so this tests that
      // the text begins with the message.
      EXPECT_EQ(err.rfind("qeb: " + c.word + ": is no option of qeb; nothing was done", 0), 0u) << err;
      EXPECT_NE(err.find(helpHint()), std::string::npos) << err;
      // The run has ended here, so the checks on collected names and on the milder notice do not
      // apply.
      continue;
    }
    EXPECT_FALSE(end.has_value()) << err;
    std::vector<std::string> expected{"a.txt"};
    // The tested word came before "a.txt" and must be collected in that place.
    if (c.name) expected.insert(expected.begin(), c.word);
    EXPECT_EQ(names, expected);
    if (c.refusedOnTheCommandLine) {
      EXPECT_NE(err.find(": is no option of qeb; ignored"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// A lone "/" is treated as an unknown option on every system, while a lone "-" is a name.
INSTANTIATE_TEST_SUITE_P(Words, UnknownWords,
                         ::testing::Values(WordCase{"-x", true, false}, WordCase{"-V", true, false},
                                           WordCase{"/", true, false}, WordCase{"--verbose", true, false},
                                           WordCase{"--output=x.QEB", true, false},
                                           // A near miss of the one long word that is an option.
                                           WordCase{"--recurse", true, false},
                                           // Standard input, and an empty word: file names everywhere.
                                           WordCase{"-", false, true}, WordCase{"", false, true}));

// --recursive is taken from the command line alone; elsewhere it is told
// and changes nothing.
TEST(ParseOptions, RecursiveComesOnlyFromTheCommandLine) {
  MessageTable messages = builtInMessages();
  for (bool commandLine : {true, false}) {
    Options s;
    RunKey key;
    setDefaults(s);
    std::vector<std::string> names;
    // "tree" must be collected in both turns, so a --recursive that is ignored does not stop the
    // words after it.
    std::vector<std::string> words{"--recursive", "tree"};
    testing::internal::CaptureStderr();
    RunEnd end = parseOptions(words, s, key.key, {&names, commandLine ? "" : "the variable QEB", nullptr, commandLine},
                              messages);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(end.has_value()) << err;
    // The field follows the source of the words: set from the command line, still off when the
    // words come from the variable.
    EXPECT_EQ(s.recursive, commandLine);
    EXPECT_EQ(names, std::vector<std::string>{"tree"});
    // The expected notice is built from the same message table, so the test checks which message
    // is given and what it names, not its wording.
    EXPECT_EQ(err, commandLine
                       ? std::string()
                       : noticeLine(messages, kSlotRecursiveOnlyOnCommandLine, "--recursive (in the variable QEB)"));
  }
}

// The key bytes can be read as soon as parseOptions returns; no further call is needed to derive
// them.
TEST(ParseOptions, KeyOptionDerivesAtOnceAndCounts) {
  Options s;
  RunKey key;
  setDefaults(s);
  MessageTable messages = builtInMessages();
  // Two key options, one with a capital letter. Both are counted, and the later one decides the
  // key.
  std::vector<std::string> words{"-k=01", "-K;ab"};
  EXPECT_FALSE(parseOptions(words, s, key.key, {}, messages));
  EXPECT_EQ(s.keyCount, 2);
  // The last -k gives the key: the literal "ab" zero-filled.
  EXPECT_EQ(key.key[0], 'a');
  EXPECT_EQ(key.key[1], 'b');
  EXPECT_EQ(key.key[2], 0);
}

// An unreadable key file is told in a message of its own, without the pointer to the help that a
// refused word gets.
TEST(ParseOptions, MissingKeyFileEndsTheRunWithItsCode) {
  Options s;
  RunKey key;
  setDefaults(s);
  MessageTable messages = builtInMessages();
  std::vector<std::string> words{"-k#/nonexistent/key/file"};
  testing::internal::CaptureStderr();
  RunEnd end = parseOptions(words, s, key.key, {}, messages);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(end.has_value());
  // The code is looked up from the message, so this test holds whatever number is assigned to it.
  EXPECT_EQ(*end, exitCodeOf(kMsgNoKeyFile));
  // The message names the key file and gives the system's reason.
  EXPECT_EQ(err, "qeb: /nonexistent/key/file: the key file cannot be opened (" + test::missingPathReason() +
                     "); the run stops\n");
}

// As with strtoll, leading blanks and one sign are accepted and reading stops at the first
// character that is no digit, so "  42x" gives 42. Without a digit the result is 0, which a caller
// cannot tell from a real 0.
TEST(DecimalValue, ReadsLikeTheCLibrary) {
  EXPECT_EQ(decimalValue(""), 0);
  EXPECT_EQ(decimalValue("abc"), 0);
  EXPECT_EQ(decimalValue("  42x"), 42);
  EXPECT_EQ(decimalValue("+7"), 7);
  EXPECT_EQ(decimalValue("-13"), -13);
  // A number too large for the type stops at the largest value instead of wrapping round.
  EXPECT_EQ(decimalValue("99999999999999999999999"), std::numeric_limits<long long>::max());
}

struct SplitCase {
  std::string text;
  std::vector<std::string> words;
};

// Only the first 20 characters are shown, as several cases start with some 250 blanks.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text.substr(0, 20) << '"'; }

class SplitWords : public ::testing::TestWithParam<SplitCase> {};

// A tab does not separate words: "a\tb c" gives two words, the first with the tab inside.
TEST_P(SplitWords, SplitsAtBlanksOnly) { EXPECT_EQ(splitWords(GetParam().text.c_str()), GetParam().words); }

// The character that ends a word, a blank or the closing zero, must lie at index 255 or before.
// After 250 blanks "abcde" ends at index 255 and is kept, while "abcdef" ends at 256 and is
// dropped. Quotes use up positions too: after 246 blanks the quoted word still fits and so does
// the x, after 250 its closing quote is already at 256.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitWords,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"     ", {}}, SplitCase{"-e a.txt", {"-e", "a.txt"}},
                      SplitCase{"  -e   a.txt  ", {"-e", "a.txt"}}, SplitCase{"a\tb c", {"a\tb", "c"}},
                      // Double quotes group a word, blanks kept, the quotes removed.
                      SplitCase{"\"quoted words\"", {"quoted words"}},
                      SplitCase{"-k\"correct horse\" -a7 -c2", {"-kcorrect horse", "-a7", "-c2"}},
                      SplitCase{"\"my  report.txt\" b", {"my  report.txt", "b"}},
                      SplitCase{"a\" \"b \"\"  c", {"a b", "", "c"}}, SplitCase{"\"tab\tkept\"", {"tab\tkept"}},
                      SplitCase{"\"-kquoted whole\"", {"-kquoted whole"}},
                      // The window counts the quotes.
                      SplitCase{std::string(246, ' ') + "\"a b c\" x", {"a b c", "x"}},
                      SplitCase{std::string(250, ' ') + "\"a b c\" x", {}},
                      // A word must end within the first 256 characters.
                      SplitCase{std::string(250, ' ') + "abcde", {"abcde"}},
                      SplitCase{std::string(250, ' ') + "abcdef", {}},
                      SplitCase{std::string(250, ' ') + "abcde g", {"abcde"}},
                      SplitCase{std::string(250, 'x') + " " + std::string(10, 'y'), {std::string(250, 'x')}}));

// A null pointer is accepted and counts as no text.
TEST(SplitWords, NoTextGivesNoWords) { EXPECT_TRUE(splitWords(nullptr).empty()); }

TEST(SplitWords, TellsAQuoteThatIsNotClosed) {
  struct Case {
    std::string text;
    bool unclosed;
    std::vector<std::string> words;
  };
  // An open quote takes in the rest of the text, blanks included, so -a7 becomes part of the key
  // word. A quote that opens at the very end gives an empty word.
  for (const Case& c : std::vector<Case>{{"-k\"correct horse -a7", true, {"-kcorrect horse -a7"}},
                                         {"a \"b\" \"", true, {"a", "b", ""}},
                                         {"a \"b\" c", false, {"a", "b", "c"}},
                                         // Beyond the window the word is dropped, not refused.
                                         {std::string(254, ' ') + "\"a b", false, {}}}) {
    // Starts as the opposite of the expected answer, so the check fails if splitWords leaves the
    // flag unwritten in either case.
    bool unclosed = !c.unclosed;
    EXPECT_EQ(splitWords(c.text.c_str(), &unclosed), c.words) << c.text;
    EXPECT_EQ(unclosed, c.unclosed) << c.text;
  }
}

// Values are overwritten with blanks and the length stays the same: "plain" becomes five blanks. A
// quote before -K stays, but the closing one is blanked with the value. With an open quote
// everything to the end goes, including -a7. In the last row the k stands inside the value of
// another word and is left alone.
TEST(BlankKeyValues, BlanksEveryKeyValueQuotedOrNot) {
  struct Case {
    std::string text, blanked;
  };
  for (const Case& c : std::vector<Case>{{"-kplain -a7", "-k      -a7"},
                                         {"-k\"correct horse\" -a7 -c2", "-k                -a7 -c2"},
                                         {"x \"-Kquoted whole\" y", "x \"-K              y"},
                                         {"/k\"open quote -a7", "/k               "},
                                         {"-a7 a.txt -k", "-a7 a.txt -k"},
                                         {"\"-a7\" -x\"k y\"", "\"-a7\" -x\"k y\""}}) {
    // blankKeyValues writes into the buffer it is given, so it gets a copy of the constant case
    // text.
    std::string text = c.text;
    blankKeyValues(text.data());
    EXPECT_EQ(text, c.blanked) << c.text;
  }
}

}  // namespace
}  // namespace qeb
