#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "fileops/chunk_size.hpp"
#include "fileops/progress.hpp"

namespace qeb {
namespace {

// The display of a pass with `marks` chunks, ended as `ending` says.
enum class Ending { finish, abandon };

std::string shown(bool visible, bool encrypting, int marks, Ending ending) {
  testing::internal::CaptureStderr();
  {
    Progress progress(visible, encrypting);
    for (int i = 0; i < marks; ++i) progress.mark();
    EXPECT_EQ(progress.marks(), marks);
    if (ending == Ending::finish) progress.finish();
    else progress.abandon();
  }
  return testing::internal::GetCapturedStderr();
}

const std::string kIndent = "\n" + std::string(17, ' ');

TEST(Progress, ShowsALeadInOneMarkPerChunkAndAClosingLine) {
  struct Case {
    bool encrypting;
    int marks;
    Ending ending;
    std::string expected;
  };
  for (const Case& c : {
           Case{true, 0, Ending::finish, " encrypting -->  \n encryption ok !!!\n"},
           Case{false, 3, Ending::finish, " decrypting -->  ***\n decryption ok !!!\n"},
           Case{true, 2, Ending::abandon, " encrypting -->  **\n"},
           // 51 marks to a line, the next indented under the first mark.
           Case{true, 51, Ending::finish,
                " encrypting -->  " + std::string(51, '*') + kIndent + "\n encryption ok !!!\n"},
           Case{false, 52, Ending::finish,
                " decrypting -->  " + std::string(51, '*') + kIndent + "*\n decryption ok !!!\n"},
           Case{true, 103, Ending::abandon,
                " encrypting -->  " + std::string(51, '*') + kIndent + std::string(51, '*') + kIndent + "*\n"},
       }) {
    SCOPED_TRACE(c.marks);
    EXPECT_EQ(shown(true, c.encrypting, c.marks, c.ending), c.expected);
  }
}

// On a terminal, a file of more than a few chunks shows one line rewritten
// in place; the rate and time left depend on the clock, so only their shape
// is checked.
TEST(Progress, OnATerminalALargeFileShowsOneLineRewrittenInPlace) {
  const std::int64_t total = (kProgressLineChunks + 2) * static_cast<std::int64_t>(kChunkSize) - 5;
  for (bool encrypting : {true, false}) {
    SCOPED_TRACE(encrypting);
    testing::internal::CaptureStderr();
    {
      Progress progress(true, encrypting, total, true);
      EXPECT_TRUE(progress.showsLine());
      for (int i = 0; i < kProgressLineChunks + 2; ++i) progress.mark();
      progress.finish();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string lead = encrypting ? " encrypting -->  " : " decrypting -->  ";
    const std::string all = groupedDigits(total);
    // Every rewrite starts at the line's start; the first shows nothing done.
    const std::regex line("\r" + lead + "[0-9,]+ of " + all +
                          " bytes +[0-9]+%  ([0-9]+\\.[0-9]|--) MiB/s  ([0-9]+(:[0-9][0-9])+|--:--) left *");
    const std::string closing = encrypting ? "\n encryption ok !!!\n" : "\n decryption ok !!!\n";
    ASSERT_GE(err.size(), closing.size());
    EXPECT_EQ(err.substr(err.size() - closing.size()), closing) << err;
    const std::string lines = err.substr(0, err.size() - closing.size());
    EXPECT_EQ(lines.find('*'), std::string::npos) << lines;
    EXPECT_EQ(lines.find('\n'), std::string::npos) << lines;
    std::vector<std::string> shown;
    for (std::size_t at = lines.find('\r'); at != std::string::npos;) {
      const std::size_t next = lines.find('\r', at + 1);
      shown.push_back(lines.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
    ASSERT_GE(shown.size(), 2u) << lines;
    EXPECT_EQ(shown.front().rfind("\r" + lead + "0 of " + all + " bytes    0%", 0), 0u) << shown.front();
    EXPECT_NE(shown.back().find(all + " of " + all + " bytes  100%"), std::string::npos) << shown.back();
    for (const std::string& one : shown) EXPECT_TRUE(std::regex_match(one, line)) << one;
  }
}

// Marks stay as they are wherever the line does not fit: a file of a few
// chunks, one of unknown size, a display that is no terminal.
TEST(Progress, MarksWhereTheLineDoesNotFit) {
  const std::int64_t few = kProgressLineChunks * static_cast<std::int64_t>(kChunkSize);
  struct Case {
    const char* name;
    std::int64_t total;
    bool terminal;
  };
  for (const Case& c :
       {Case{"FewChunks", few, true}, Case{"SizeUnknown", -1, true}, Case{"NoTerminal", 100 * few, false}}) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    {
      Progress progress(true, true, c.total, c.terminal);
      EXPECT_FALSE(progress.showsLine());
      for (int i = 0; i < 3; ++i) progress.mark();
      progress.finish();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), " encrypting -->  ***\n encryption ok !!!\n");
  }
  // Quiet shows nothing, terminal or not.
  testing::internal::CaptureStderr();
  {
    Progress progress(false, true, 100 * few, true);
    progress.mark();
    progress.finish();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Progress, DigitsAreGroupedByThree) {
  for (const auto& [value, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}})
    EXPECT_EQ(groupedDigits(value), text);
}

TEST(Progress, HiddenShowsNothingButStillCounts) {
  EXPECT_EQ(shown(false, true, 60, Ending::finish), "");
  EXPECT_EQ(shown(false, false, 1, Ending::abandon), "");
}

}  // namespace
}  // namespace qeb
