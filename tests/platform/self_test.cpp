// A value blanked by the caller stays blanked for everyone who reads the
// process's environment afterwards.
#include <gtest/gtest.h>

#include <string>

#include "platform/self.hpp"
#include "support/environment.hpp"

namespace qeb {
namespace {

TEST(Environment, AnOverwrittenValueIsWhatIsReadAfterwards) {
  test::setEnvironment("QEB_TEST_OVERWRITE", "-e -ksecret a.txt");
  const char* value = environmentValue("QEB_TEST_OVERWRITE");
  ASSERT_NE(value, nullptr);
  std::string blanked = value;
  blanked.replace(5, 6, "      ");
  overwriteEnvironmentValue("QEB_TEST_OVERWRITE", blanked.c_str());
  ASSERT_NE(environmentValue("QEB_TEST_OVERWRITE"), nullptr);
  EXPECT_EQ(std::string(environmentValue("QEB_TEST_OVERWRITE")), "-e -k       a.txt");
  EXPECT_EQ(environmentValue("QEB_TEST_NOT_SET_ANYWHERE"), nullptr);
}

}  // namespace
}  // namespace qeb
