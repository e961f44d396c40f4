// The example configuration shipped with qeb, beside a copy of the built
// program: each of its entries does what its comment says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

struct ExampleConfigured {
  ExampleConfigured() {
    program = (home.path() / "qeb").string();
    fs::copy_file(QEB_BINARY, program);
    fs::copy_file(fs::path(QEB_DOC_DIR) / "qeb.cfg.example", home.path() / "qeb.cfg");
  }
  RunResult run(std::vector<std::string> args, std::string input) const {
    RunSpec s;
    s.program = program;
    s.directory = work.path().string();
    s.args = std::move(args);
    s.input = std::move(input);
    return runQeb(s);
  }
  TempDir home, work;
  std::string program;
};

struct Header {
  int flags, rounds, chain, mask;
};

Header headerOf(const Bytes& file) {
  EXPECT_GE(file.size(), 26u);
  if (file.size() < 26) return {-1, -1, -1, -1};
  return {file[5], file[6], file[7], file[8]};
}

struct LineCase {
  std::string option;  // chooses the option line
  Header expected;
  bool sourceKept;
  bool wipeLine;  // the wipe reports the size on standard output
  bool quiet;     // -m on the chosen line; Opt0 does not apply with a number
};

TEST(ConfigExample, OptionLinesApplyWhatTheirCommentsSay) {
  const LineCase cases[] = {
      {"-e1", {15, 16, 2, 7}, true, false, true},  // all three in CBC, 16 rounds, hidden name
      {"-e2", {7, 0, 2, 6}, false, true, false},   // DES and IDEA in CBC, source wiped
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.option);
    ExampleConfigured qeb;
    const Bytes plain = randomBytes(1000, 31);
    writeFile(qeb.work / "file.txt", plain);
    RunResult enc = qeb.run({c.option, "file.txt"}, "1\n");
    ASSERT_EQ(enc.exitCode, 0) << enc.err;
    EXPECT_NE(enc.err.find("Key number (Enter to type the key): "), std::string::npos) << enc.err;
    EXPECT_EQ(enc.out.find("Name") == std::string::npos, c.quiet) << enc.out;
    EXPECT_EQ(enc.out.find("in_file_size = 1000") != std::string::npos, c.wipeLine) << enc.out;
    EXPECT_EQ(fileExists(qeb.work / "file.txt"), c.sourceKept);
    const Header h = headerOf(readFile(qeb.work / "file.QEB"));
    EXPECT_EQ(h.flags, c.expected.flags);
    EXPECT_EQ(h.rounds, c.expected.rounds);
    EXPECT_EQ(h.chain, c.expected.chain);
    EXPECT_EQ(h.mask, c.expected.mask);

    fs::create_directory(qeb.work.path() / "back");
    RunResult dec = qeb.run({"-d", "-oback/", "file.QEB"}, "1\n");
    ASSERT_EQ(dec.exitCode, 0) << dec.err;
    EXPECT_EQ(dec.err.find("qeb 1"), std::string::npos) << "Opt0 makes every run quiet";
    EXPECT_EQ(readFile(qeb.work / "back/file.txt"), plain);
  }
}

TEST(ConfigExample, KeyOneIsTheHexKeyAndPromptsAreReplaced) {
  ExampleConfigured qeb;
  writeFile(qeb.work / "a.txt", randomBytes(40, 32));
  RunResult listed = qeb.run({"-e", "-k=00112233445566778899AABBCCDDEEFF", "a.txt"}, "");
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  fs::rename(qeb.work / "a.QEB", qeb.work / "b.QEB");
  // The same container opens with key number 1 and is refused with a typed
  // key that differs.
  RunResult byNumber = qeb.run({"-d", "b.QEB"}, "1\n");
  EXPECT_EQ(byNumber.exitCode, 0) << byNumber.err;
  RunResult typed = qeb.run({"-d", "b.QEB"}, "\nsomething else\r");
  EXPECT_EQ(typed.exitCode, 6) << typed.err;
  EXPECT_NE(typed.err.find("Archive key: "), std::string::npos) << typed.err;
}

TEST(ConfigExample, KeyTwoNamesAKeyFileThatMustExist) {
  ExampleConfigured qeb;
  writeFile(qeb.work / "a.txt", randomBytes(40, 33));
  if (fileExists("/home/me/keys/archive.key")) GTEST_SKIP() << "the example's key file exists here";
  RunResult run = qeb.run({"-e", "a.txt"}, "2\n");
  EXPECT_EQ(run.exitCode, 12) << run.err;
  EXPECT_FALSE(fileExists(qeb.work / "a.QEB"));
}

}  // namespace
}  // namespace qeb::test
