// Where absolute paths start with '/', such a word is a path, not an option;
// where names are bytes, letters in another case make another name.
#include <gtest/gtest.h>

#include "platform/command_line.hpp"
#include "platform/paths.hpp"

namespace qeb {
namespace {

TEST(PosixNames, ASlashWordWithASecondSlashIsAPath) {
  for (const char* word : {"/s", "/e1", "/o\\out\\", "/kpass"}) EXPECT_TRUE(slashWordIsOption(word)) << word;
  for (const char* word : {"/tmp/c.txt", "/o/out/", "//"}) EXPECT_FALSE(slashWordIsOption(word)) << word;
}

TEST(PosixNames, LetterCaseMakesAnotherName) {
  EXPECT_FALSE(samePathText("dir/X.QEB", "DIR/x.qeb"));
  EXPECT_FALSE(samePathText("x.qeb", "x.QEB"));
}

}  // namespace
}  // namespace qeb
