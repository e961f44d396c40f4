// '-' as a file word is standard input, whatever it is (a pipe or the file
// it was redirected from): it stores the name /dev/stdin stores, its output
// goes into the current directory, it is never read for a key, set aside
// or disposed of; a file named '-' is written ./-.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kQeb = std::string("'") + QEB_BINARY + "'";
constexpr std::size_t kNameOffset = 26;

// A shell command in `dir`; the exit code is that of its last command.
RunResult sh(const TempDir& dir, const std::string& command) {
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = "/bin/sh";
  spec.args = {"-c", command};
  return runQeb(spec);
}

std::string storedNameOf(const Bytes& container) {
  if (container.size() < kNameOffset) return "(no header)";
  return std::string(container.begin() + kNameOffset, container.begin() + kNameOffset + container[25]);
}

struct StdinCase {
  const char* name;
  std::string command;  // in a directory holding "plain" and a file named "-"
  int exitCode;
  std::string made;        // the container made, or empty
  std::string storedName;  // its stored name
  std::string told = {};   // a part of standard error
};

void PrintTo(const StdinCase& c, std::ostream* os) { *os << c.name; }

class StandardInputWord : public ::testing::TestWithParam<StdinCase> {};

TEST_P(StandardInputWord, IsStandardInput) {
  const StdinCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  writeText(dir / "plain", "the plain text, several blocks of it, more than one");
  writeText(dir / "-", "a file named -, not standard input");
  RunResult r = sh(dir, c.command);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("is no option"), std::string::npos) << r.err;
  if (!c.made.empty()) {
    const Bytes made = readFile(dir / c.made);
    EXPECT_EQ(storedNameOf(made), c.storedName);
    RunResult back = runQeb(dir.path().string(), {"-d", "-m", "-kkey", "-oback", "./" + c.made});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(readText(dir / "back"), readText(dir / (c.storedName == "-" ? "-" : "plain")));
  }
  // Nothing is ever made beside the input or from the file named '-'.
  EXPECT_FALSE(fileExists(dir / "-.QEB") && c.made != "-.QEB");
  EXPECT_EQ(readText(dir / "-"), "a file named -, not standard input");
  EXPECT_TRUE(fileExists(dir / "plain")) << "a source named by '-' is never disposed of";
}

const std::string kEncrypt = kQeb + " -e -m -kkey -a7 -c2 ";

INSTANTIATE_TEST_SUITE_P(
    Words, StandardInputWord,
    ::testing::Values(
        StdinCase{"APipeIntoStandardOutput", "cat plain | " + kEncrypt + "-o- - > out.QEB", 0, "out.QEB", "STDIN"},
        StdinCase{"AFileIntoStandardOutput", kEncrypt + "-o- - < plain > out.QEB", 0, "out.QEB", "STDIN"},
        StdinCase{"APipeIntoANamedOutput", "cat plain | " + kEncrypt + "-onamed.tar.QEB -", 0, "named.tar.QEB",
                  "NAMED.TAR"},
        // Without -o the output goes into the current directory.
        StdinCase{"APipeWithoutOutput", "cat plain | " + kEncrypt + "-", 0, "stdin.QEB", "STDIN"},
        StdinCase{"AFileWithoutOutput", "cd sub && " + kEncrypt + "- < ../plain", 0, "sub/stdin.QEB", "STDIN"},
        StdinCase{"AfterTheEndOfOptions", "cat plain | " + kEncrypt + "-o- -- - > out.QEB", 0, "out.QEB", "STDIN"},
        StdinCase{"TheFileNamedDash", kEncrypt + "./-", 0, "-.QEB", "-"},
        // Never deleted or wiped: it has no name here.
        StdinCase{"ASourceToDelete", kEncrypt + "-s -o- - < plain > out.QEB", 1, "out.QEB", "STDIN",
                  "qeb: -: is standard input, which has no name to delete; it is not deleted or wiped"},
        StdinCase{"ASourceToWipe", kEncrypt + "-s1 -o- - < plain > out.QEB", 1, "out.QEB", "STDIN",
                  "qeb: -: is standard input, which has no name to delete"}),
    [](const ::testing::TestParamInfo<StdinCase>& param) { return std::string(param.param.name); });

TEST(StandardInputWord, DecryptsAndListsFromAPipe) {
  TempDir dir;
  writeText(dir / "plain", "the plain text");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kkey", "-a5", "-c2", "plain"}).exitCode, 0);
  RunResult r = sh(dir, "cat plain.QEB | " + kQeb + " -d -m -kkey -o- - > back");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "back"), "the plain text");
  // Without -o the stored name, in the current directory; no -.QEB tried.
  fs::create_directory(dir.path() / "out");
  r = sh(dir, "cd out && cat ../plain.QEB | " + kQeb + " -d -m -kkey -");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "out/PLAIN"), "the plain text");
  r = sh(dir, "cat plain.QEB | " + kQeb + " -");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("PLAIN"), std::string::npos) << r.out;
  r = sh(dir, "echo not a container | " + kQeb + " -d -m -kkey -");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("qeb: -: is not a container"), std::string::npos) << r.err;
}

// Its bytes are data: a key is never read from it, also without a terminal.
TEST(StandardInputWord, IsNeverReadForAKey) {
  TempDir dir;
  RunResult r = sh(dir, "printf 'k\\nk\\nplain text\\n' | " + kQeb + " -e -m -o- - > out.QEB");
  EXPECT_EQ(r.exitCode, 10) << r.err;
  EXPECT_NE(r.err.find("qeb: -: is standard input"), std::string::npos) << r.err;
  EXPECT_EQ(readText(dir / "out.QEB"), "");
}

}  // namespace
}  // namespace qeb::test
