// Encrypting with the weak default because nothing chose the ciphers: one
// notice per run that names the strong choice, and none where something
// chose, where the run is quiet or where it does not encrypt.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct DefaultCase {
  const char* name;
  std::vector<std::string> args;
  std::string told;  // the cipher named by the notice; empty: no notice
  std::string qebVariable = {};
  std::optional<std::string> config = std::nullopt;
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class WeakDefault : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(WeakDefault, IsToldOncePerRunWhenNothingChoseTheCiphers) {
  const DefaultCase& c = GetParam();
  TempDir dir, home;
  writeText(dir / "a.txt", "alpha");
  writeText(dir / "b.txt", "bravo");
  // A container to decrypt, made quietly with the defaults.
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kkey", "-oc.QEB", "a.txt"}).exitCode, 0);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = c.args;
  if (!c.qebVariable.empty()) spec.environment = {{"QEB", c.qebVariable}};
  if (c.config) {
    spec.program = home / "qeb";
    fs::copy_file(QEB_BINARY, spec.program);
    writeText(home / "qeb.cfg", *c.config);
  }
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string notice = "in ECB, the default, which is weak; -a7 -c2 chooses all three ciphers in CBC";
  if (c.told.empty()) {
    EXPECT_EQ(occurrences(r.err, notice), 0u) << r.err;
    EXPECT_EQ(occurrences(r.err, "weak"), 0u) << r.err;
  } else {
    EXPECT_EQ(occurrences(r.err, notice), 1u) << r.err;
    EXPECT_EQ(occurrences(r.err, "qeb: encrypting with " + c.told + " alone " + notice + "\n"), 1u) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WeakDefault,
    ::testing::Values(DefaultCase{"OneFile", {"-e", "-kkey", "a.txt"}, "FEAL-8"},
                      DefaultCase{"TwoFilesOneNotice", {"-e", "-kkey", "a.txt", "b.txt"}, "FEAL-8"},
                      DefaultCase{"OtherRoundsOnly", {"-e", "-kkey", "-r5", "a.txt"}, "FEAL-32"},
                      DefaultCase{"Headerless", {"-e", "-kkey", "-n-", "a.txt"}, "FEAL-8"},
                      DefaultCase{"Quiet", {"-e", "-m", "-kkey", "a.txt"}, ""},
                      DefaultCase{"QuietInTheVariable", {"-e", "-kkey", "a.txt"}, "", "-m"},
                      // Chosen, even when the choice is the default itself.
                      DefaultCase{"CiphersChosen", {"-e", "-kkey", "-a1", "a.txt"}, ""},
                      DefaultCase{"ChainingChosen", {"-e", "-kkey", "-c1", "a.txt"}, ""},
                      DefaultCase{"StrongChoice", {"-e", "-kkey", "-a7", "-c2", "a.txt"}, ""},
                      DefaultCase{"ChosenInTheVariable", {"-e", "-kkey", "a.txt"}, "", "-a1"},
                      DefaultCase{"ChosenInTheOptionLine", {"-e", "-kkey", "a.txt"}, "", {}, "[OPTION]\nOpt0=-c2\n"},
                      DefaultCase{
                          "OptionLineWithoutAChoice", {"-e", "-kkey", "a.txt"}, "FEAL-8", {}, "[OPTION]\nOpt0=-r3\n"},
                      // Decrypting and listing take the container's own ciphers.
                      DefaultCase{"Decrypting", {"-d", "-kkey", "-oback", "c.QEB"}, ""},
                      DefaultCase{"Listing", {"c.QEB"}, ""}),
    [](const ::testing::TestParamInfo<DefaultCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qeb::test
