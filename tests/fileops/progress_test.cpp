#include <gtest/gtest.h>

#include <string>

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

TEST(Progress, HiddenShowsNothingButStillCounts) {
  EXPECT_EQ(shown(false, true, 60, Ending::finish), "");
  EXPECT_EQ(shown(false, false, 1, Ending::abandon), "");
}

}  // namespace
}  // namespace qeb
