// Double quotes group a word in the variable QEB, in option lines and in
// list files: a pass phrase or a name with blanks is one word, the quotes
// are not part of it, and a quote left open is refused.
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

// Header bytes after the magic: rounds, chaining, ciphers.
constexpr std::size_t kChainAt = 7;
constexpr std::size_t kCiphersAt = 8;

struct QuoteCase {
  const char* name;
  std::vector<std::string> args;
  std::string qebVariable;
  std::optional<std::string> config;
  std::optional<std::string> list;  // the file "names", when given
  std::string made;                 // the container made, under the key "correct horse" and -a7 -c2
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuotedWords : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedWords, GroupAPhraseOrANameWithBlanks) {
  const QuoteCase& c = GetParam();
  TempDir dir, home;
  writeText(dir / "a.txt", "alpha text");
  writeText(dir / "my report.txt", "the report");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = c.args;
  if (!c.qebVariable.empty()) spec.environment = {{"QEB", c.qebVariable}};
  if (c.config) {
    spec.program = home / "qeb";
    fs::copy_file(QEB_BINARY, spec.program);
    writeText(home / "qeb.cfg", *c.config);
  }
  if (c.list) writeText(dir / "names", *c.list);
  RunResult r = runQeb(spec);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("cannot be read"), std::string::npos) << "a half of a word taken as a file: " << r.err;
  const Bytes made = readFile(dir / c.made);
  ASSERT_GT(made.size(), kCiphersAt);
  EXPECT_EQ(made[kChainAt], 2);
  EXPECT_EQ(made[kCiphersAt], 7);
  // The key is the whole phrase, blank included.
  RunResult back = runQeb(dir.path().string(), {"-d", "-m", "-kcorrect horse", "-oback", c.made});
  EXPECT_EQ(back.exitCode, 0) << back.err;
  RunResult half = runQeb(dir.path().string(), {"-d", "-m", "-k'correct", "-ohalf", c.made});
  EXPECT_EQ(half.exitCode, 6) << "the key is not the first half with its quote";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, QuotedWords,
    ::testing::Values(
        QuoteCase{"TheVariable", {"-e", "-m", "a.txt"}, "-k\"correct horse\" -a7 -c2", {}, {}, "a.QEB"},
        QuoteCase{
            "TheVariableQuotingTheWholeWord", {"-e", "-m", "a.txt"}, "\"-kcorrect horse\" -a7 -c2", {}, {}, "a.QEB"},
        QuoteCase{"TheVariableNamingAFile",
                  {"-e", "-m", "-kcorrect horse"},
                  "-a7 -c2 \"my report.txt\"",
                  {},
                  {},
                  "my report.QEB"},
        QuoteCase{
            "AnOptionLine", {"-e", "-m", "a.txt"}, "", "[OPTION]\nOpt0=-k\"correct horse\" -a7 -c2\n", {}, "a.QEB"},
        QuoteCase{"AListFile",
                  {"-e", "-m", "-a7", "-c2", "-kcorrect horse", "@names"},
                  "",
                  {},
                  "\"my report.txt\"\n",
                  "my report.QEB"},
        QuoteCase{"AListFileWithQuotesWithinTheName",
                  {"-e", "-m", "-a7", "-c2", "-kcorrect horse", "@names"},
                  "",
                  {},
                  "my\" \"report.txt\r\n",
                  "my report.QEB"}),
    [](const ::testing::TestParamInfo<QuoteCase>& param) { return std::string(param.param.name); });

// A quote left open would make the rest one word: a key or a name that was
// not meant. Nothing is done.
TEST(QuotedWords, AQuoteLeftOpenIsRefused) {
  TempDir dir, home;
  writeText(dir / "a.txt", "alpha text");
  writeText(dir / "names", "\"my report.txt\nb.txt\n");
  const std::string program = home / "qeb";
  fs::copy_file(QEB_BINARY, program);
  struct Case {
    std::string qebVariable, optionLine;
    std::vector<std::string> args;
    int exitCode;
    std::string told;
  };
  for (const Case& c : std::vector<Case>{{"-k\"correct horse -a7",
                                          "",
                                          {"-e", "-m", "a.txt"},
                                          9,
                                          "qeb: the variable QEB: holds a double quote that is not closed; nothing was "
                                          "done\nqeb -h lists the options\n"},
                                         {"",
                                          "-a7 \"-kcorrect horse",
                                          {"-e", "-m", "a.txt"},
                                          9,
                                          "qeb: Opt0 of " + program.substr(0, program.size() - 3) +
                                              "qeb.cfg: holds a double quote that is not closed"},
                                         {"",
                                          "",
                                          {"-e", "-m", "-kk", "@names"},
                                          1,
                                          "names: cannot be read (holds a double quote that is not closed"}}) {
    writeText(home / "qeb.cfg", "[OPTION]\nOpt0=" + c.optionLine + "\n");
    RunSpec spec;
    spec.program = program;
    spec.directory = dir.path().string();
    spec.args = c.args;
    if (!c.qebVariable.empty()) spec.environment = {{"QEB", c.qebVariable}};
    RunResult r = runQeb(spec);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir / "a.QEB"));
    EXPECT_FALSE(fileExists(dir / "b.QEB"));
  }
}

// A quoted key in QEB is blanked whole where other users of the machine
// could read the process's environment.
TEST(QuotedWords, AQuotedKeyIsBlankedInTheEnvironment) {
  TempDir dir;
  writeText(dir / "x", "data");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kcorrect horse", "x"}).exitCode, 0);
  Bytes file = readFile(dir / "x.QEB");
  file[5] = 0x17;  // unknown flags: the run stops at a question and waits
  writeFile(dir / "x.QEB", file);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-d", "-m", "x.QEB"};
  spec.environment = {{"QEB", "-k\"correct horse\" -t"}};
  PtySession session(spec);
  ASSERT_TRUE(session.waitFor("(y/n)")) << session.transcript();
  const std::string environ = readText("/proc/" + std::to_string(session.pid()) + "/environ");
  EXPECT_NE(environ.find("QEB=-k"), std::string::npos) << "the variable stays";
  EXPECT_EQ(environ.find("correct"), std::string::npos);
  EXPECT_EQ(environ.find("horse"), std::string::npos);
  EXPECT_NE(environ.find(" -t"), std::string::npos) << "only the key is blanked";
  session.send("n");
  EXPECT_EQ(session.finish().exitCode, 1);
}

}  // namespace
}  // namespace qeb::test
