// List files: names taken as written, every one of them however many and
// however long.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/config.hpp"
#include "support/files.hpp"
#include "support/reasons.hpp"

namespace qeb {
namespace {

using test::TempDir;
using test::writeText;

// These tests feed readListFile a list and check both its result and the names it appends to a
// vector that already holds one. Names are split at white space, double quotes keep blanks inside
// a name, and nothing is expanded or read as an option. A list that is refused or cannot be opened
// must leave the vector as it was.
struct ListCase {
  const char* name;
  std::string text;
  ListResult result;
  // Only the names beyond the one already there; empty for a refused list, even when good names
  // come before the bad quote.
  std::vector<std::string> added;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// Names "n0", "n1", ... or fixed-width "name00000000", ...
std::vector<std::string> numberedNames(std::size_t count, bool fixedWidth) {
  // Fixed-width names are 12 characters: 42 gives "name00000042". The padding is 8 minus the digit
  // count in unsigned arithmetic, so an index must not exceed eight digits.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string digits = std::to_string(i);
    names.push_back(fixedWidth ? "name" + std::string(8 - digits.size(), '0') + digits : "n" + digits);
  }
  return names;
}

std::string joined(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  // The separator also follows the last name, so these lists end in white space.
  for (const auto& name : names) text += name + separator;
  return text;
}

class ReadListFile : public ::testing::TestWithParam<ListCase> {};

TEST_P(ReadListFile, AppendsTheNamesItMay) {
  const ListCase& c = GetParam();
  TempDir dir;
  writeText(dir / "list", c.text);
  // The name already present shows that reading appends rather than replaces.
  std::vector<std::string> names{"earlier"};
  EXPECT_EQ(readListFile(dir / "list", names), c.result);
  std::vector<std::string> expected{"earlier"};
  expected.insert(expected.end(), c.added.begin(), c.added.end());
  EXPECT_EQ(names, expected);
}

// Joined, these come to 58890 bytes and the longer names below to 39000; each vector serves as
// both input and expected result.
const std::vector<std::string> kShort = numberedNames(10000, false);
const std::vector<std::string> kTwelve = numberedNames(3000, true);

// In my" "report.txt the quotes open and close mid-name, so only the blank between them is
// protected. For a quote left open at a line end, the "a" read before it must not be added either.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadListFile,
    ::testing::Values(
        ListCase{"Empty", "", ListResult::read, {}}, ListCase{"WhiteSpaceOnly", " \t\n\r\n", ListResult::read, {}},
        // Far beyond any count or byte budget: every name is taken.
        ListCase{"ThousandsOfNames", joined(kShort, "\n"), ListResult::read, kShort},
        ListCase{"ThousandsOfLongerNames", joined(kTwelve, " "), ListResult::read, kTwelve},
        ListCase{"MixedWhiteSpace", "  a\tb\n\nc \r\n d\v\fe", ListResult::read, {"a", "b", "c", "d", "e"}},
        ListCase{"NamesAsWritten",
                 "*.txt -a4 /s @more ? C:\\X.TXT",
                 ListResult::read,
                 {"*.txt", "-a4", "/s", "@more", "?", "C:\\X.TXT"}},
        ListCase{"LongNameTakenWhole",
                 "a " + std::string(300, 'l') + " b",
                 ListResult::read,
                 {"a", std::string(300, 'l'), "b"}},
        ListCase{"NameLongerThanAPage",
                 std::string(4094, 'g') + "\nafter",
                 ListResult::read,
                 {std::string(4094, 'g'), "after"}},
        ListCase{"NoLineEndAtTheEnd", "x y", ListResult::read, {"x", "y"}},
        // Double quotes keep blanks and tabs in a name; the quotes go.
        ListCase{"QuotedNameWithBlanks",
                 "\"my report.txt\"\r\nplain\n\"two  blanks\ttab\"",
                 ListResult::read,
                 {"my report.txt", "plain", "two  blanks\ttab"}},
        ListCase{"QuotesWithinAName", "my\" \"report.txt a\"\"b", ListResult::read, {"my report.txt", "ab"}},
        ListCase{"EmptyQuotes", "\"\" x", ListResult::read, {"", "x"}},
        // A quote closes on its own line, or the list is refused whole.
        ListCase{"QuoteOpenAtTheLineEnd", "a\n\"my report\n.txt\"\n", ListResult::refused, {}},
        ListCase{"QuoteOpenAtTheEnd", "a \"b", ListResult::refused, {}}),
    [](const ::testing::TestParamInfo<ListCase>& param) { return std::string(param.param.name); });

TEST(ReadListFile, UnopenableOrUnreadableListAddsNothing) {
  TempDir dir;
  // One vector goes through all four calls, so the last check covers each of them.
  std::vector<std::string> names{"earlier"};
  EXPECT_EQ(readListFile(dir / "missing", names), ListResult::cannotOpen);
  EXPECT_EQ(readListFile("", names), ListResult::cannotOpen);
  std::string reason;
  EXPECT_EQ(readListFile(dir.path().string(), names, &reason), ListResult::cannotOpen);
  EXPECT_EQ(reason, test::directoryReason());
  // The same string still holds the directory's reason, so this call must replace it.
  EXPECT_EQ(readListFile(dir / "missing", names, &reason), ListResult::cannotOpen);
  EXPECT_EQ(reason, test::missingFileReason());
  EXPECT_EQ(names, std::vector<std::string>{"earlier"});
}

}  // namespace
}  // namespace qeb
