// Where absolute paths start with '/', such a word is a path, not an option.
#include <gtest/gtest.h>

#include "platform/command_line.hpp"

namespace qeb {
namespace {

TEST(PosixNames, ASlashWordWithASecondSlashIsAPath) {
  for (const char* word : {"/s", "/e1", "/o\\out\\", "/kpass"}) EXPECT_TRUE(slashWordIsOption(word)) << word;
  for (const char* word : {"/tmp/c.txt", "/o/out/", "//"}) EXPECT_FALSE(slashWordIsOption(word)) << word;
}

}  // namespace
}  // namespace qeb
