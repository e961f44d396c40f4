// List files: names taken as written, at most 512 of them and 4096 bytes
// counted as length plus 3 per name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/config.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

using test::TempDir;
using test::writeText;

struct ListCase {
  const char* name;
  std::string text;
  ListResult result;
  std::vector<std::string> added;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// Names "n0", "n1", ... or fixed-width "name00000000", ...
std::vector<std::string> numberedNames(std::size_t count, bool fixedWidth) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string digits = std::to_string(i);
    names.push_back(fixedWidth ? "name" + std::string(8 - digits.size(), '0') + digits
                               : "n" + digits);
  }
  return names;
}

std::string joined(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  for (const auto& name : names) text += name + separator;
  return text;
}

std::vector<std::string> firstOf(std::vector<std::string> names, std::size_t count) {
  names.resize(count);
  return names;
}

class ReadListFile : public ::testing::TestWithParam<ListCase> {};

TEST_P(ReadListFile, AppendsTheNamesItMay) {
  const ListCase& c = GetParam();
  TempDir dir;
  writeText(dir / "list", c.text);
  std::vector<std::string> names{"earlier"};
  EXPECT_EQ(readListFile(dir / "list", names), c.result);
  std::vector<std::string> expected{"earlier"};
  expected.insert(expected.end(), c.added.begin(), c.added.end());
  EXPECT_EQ(names, expected);
}

const std::vector<std::string> kShort = numberedNames(600, false);
const std::vector<std::string> kTwelve = numberedNames(300, true);

INSTANTIATE_TEST_SUITE_P(
    Files, ReadListFile,
    ::testing::Values(
        ListCase{"Empty", "", ListResult::read, {}},
        ListCase{"WhiteSpaceOnly", " \t\n\r\n", ListResult::read, {}},
        // The count is per list file: earlier names do not use it up.
        ListCase{"AtMost512Names", joined(kShort, "\n"), ListResult::read, firstOf(kShort, 512)},
        ListCase{"Exactly512Names", joined(firstOf(kShort, 512), " "), ListResult::read,
                 firstOf(kShort, 512)},
        // 273 names of 15 bytes make 4095; the 274th would pass 4096.
        ListCase{"ByteBudget", joined(kTwelve, " "), ListResult::overBudget,
                 firstOf(kTwelve, 273)},
        ListCase{"MixedWhiteSpace", "  a\tb\n\nc \r\n d\v\fe", ListResult::read,
                 {"a", "b", "c", "d", "e"}},
        ListCase{"NamesAsWritten", "*.txt -a4 /s @more ? C:\\X.TXT", ListResult::read,
                 {"*.txt", "-a4", "/s", "@more", "?", "C:\\X.TXT"}},
        ListCase{"LongNameTakenWhole", "a " + std::string(300, 'l') + " b", ListResult::read,
                 {"a", std::string(300, 'l'), "b"}},
        ListCase{"NameFillingTheBudgetExactly", std::string(4093, 'f') + "\n",
                 ListResult::read, {std::string(4093, 'f')}},
        ListCase{"NameBeyondTheBudget", std::string(4094, 'g') + "\nafter", ListResult::overBudget,
                 {}},
        ListCase{"BudgetCountsEveryNameTaken", std::string(4000, 'h') + " " +
                     std::string(90, 'i') + " " + std::string(4, 'j'),
                 ListResult::overBudget, {std::string(4000, 'h'), std::string(90, 'i')}}),
    [](const ::testing::TestParamInfo<ListCase>& param) { return std::string(param.param.name); });

TEST(ReadListFile, UnopenableOrUnreadableListAddsNothing) {
  TempDir dir;
  std::vector<std::string> names{"earlier"};
  EXPECT_EQ(readListFile(dir / "missing", names), ListResult::cannotOpen);
  EXPECT_EQ(readListFile("", names), ListResult::cannotOpen);
  // A directory opens but cannot be read: its names simply end.
  if (!test::directoryOpensAsFile(dir.path())) GTEST_SKIP() << test::kNoDirectoryOpens;
  EXPECT_EQ(readListFile(dir.path().string(), names), ListResult::read);
  EXPECT_EQ(names, std::vector<std::string>{"earlier"});
}

}  // namespace
}  // namespace qeb
