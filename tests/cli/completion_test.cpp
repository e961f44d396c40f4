// The bash completion, sourced in bash and asked for the completions of a
// few command lines in a directory of files; the values it offers for -a,
// -c and -r are exactly those the built qeb takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const fs::path kCompletion = fs::path(QEB_DOC_DIR).parent_path() / "completion" / "qeb.bash";

// What the completion offers for the command line `words`, the last word
// the one being completed, one offer a line, sorted.
std::vector<std::string> offered(const TempDir& dir, const std::vector<std::string>& words) {
  std::string script = "source \"$0\" && COMP_WORDS=(";
  for (const std::string& word : words) script += " '" + word + "'";
  script += ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
            " && _qeb && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
  RunSpec spec;
  spec.program = "/bin/bash";
  spec.args = {"-c", script, kCompletion.string()};
  spec.directory = dir.path().string();
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

struct CompletionCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<std::string> expected;
};

void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, OffersWhatTheWordCanBe) {
  TempDir dir;
  for (const char* name : {"a.QEB", "b.qeb", "notes.txt", "my report.QEB"}) writeText(dir / name, "x");
  fs::create_directory(dir.path() / "sub");
  EXPECT_EQ(offered(dir, GetParam().words), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Completion,
    ::testing::Values(
        CompletionCase{"CipherMasks", {"qeb", "-e", "-a"}, {"-a1", "-a2", "-a3", "-a4", "-a5", "-a6", "-a7"}},
        CompletionCase{"Chaining", {"qeb", "-c"}, {"-c1", "-c2"}},
        CompletionCase{"Rounds", {"qeb", "-r"}, {"-r1", "-r2", "-r3", "-r4", "-r5", "-r6", "-r="}},
        CompletionCase{"RoundCountsBeginningWithSix", {"qeb", "-r=6"}, {"-r=6", "-r=60", "-r=62", "-r=64"}},
        // Decrypting and listing take containers, in any case.
        CompletionCase{"DecryptOffersContainers", {"qeb", "-d", ""}, {"a.QEB", "b.qeb", "my\\ report.QEB", "sub/"}},
        CompletionCase{"ListOffersContainers", {"qeb", ""}, {"a.QEB", "b.qeb", "my\\ report.QEB", "sub/"}},
        CompletionCase{"EncryptOffersEveryFile",
                       {"qeb", "-e", "-m", ""},
                       {"a.QEB", "b.qeb", "my\\ report.QEB", "notes.txt", "sub/"}},
        CompletionCase{"OneMatchEndsTheWord", {"qeb", "-e", "no"}, {"notes.txt "}},
        CompletionCase{"OutputPathGluedToTheOption", {"qeb", "-e", "-os"}, {"-osub/"}},
        CompletionCase{"KeyFileGluedToTheOption", {"qeb", "-e", "-k#n"}, {"-k#notes.txt "}},
        CompletionCase{"KeyTextOffersNothing", {"qeb", "-e", "-kse"}, {}},
        CompletionCase{"ListFile", {"qeb", "-e", "@no"}, {"@notes.txt "}},
        CompletionCase{"OptionsAfterADash", {"qeb", "--v"}, {"--version"}},
        CompletionCase{"TheLongWordThatWalksTrees", {"qeb", "-e", "--r"}, {"--recursive"}},
        // After -- a word that begins with '-' is a file name.
        CompletionCase{"NoOptionsAfterTheEnd", {"qeb", "-e", "--", "-"}, {}}),
    [](const ::testing::TestParamInfo<CompletionCase>& p) { return std::string(p.param.name); });

// Every value the completion offers for -a, -c and -r is one the built qeb
// takes, and the next one past them is refused: it offers them all.
TEST(Completion, OffersExactlyTheValuesQebTakes) {
  TempDir dir;
  writeText(dir / "x.txt", "plain");
  struct Option {
    std::string word;
    std::string pastTheLast;
  };
  for (const Option& o : {Option{"-a", "-a8"}, Option{"-c", "-c3"}, Option{"-r", "-r7"}}) {
    SCOPED_TRACE(o.word);
    std::vector<std::string> values = offered(dir, {"qeb", "-e", o.word});
    ASSERT_FALSE(values.empty());
    values.push_back(o.pastTheLast);
    for (const std::string& value : values) {
      if (value == "-r=") continue;  // the start of -r=N, not a word of its own
      SCOPED_TRACE(value);
      fs::remove(dir / "x.QEB");
      RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-kkey", value, "x.txt"});
      EXPECT_EQ(r.exitCode, value == o.pastTheLast ? 9 : 0) << r.err;
    }
  }
  for (const std::string& value : offered(dir, {"qeb", "-e", "-r="})) {
    SCOPED_TRACE(value);
    fs::remove(dir / "x.QEB");
    EXPECT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kkey", value, "x.txt"}).exitCode, 0);
  }
}

}  // namespace
}  // namespace qeb::test
