// Ciphertext never goes to a terminal: -o- or a -o naming one while
// encrypting is refused before a key is asked for, and an output name that
// leads to one is passed over; plain text may go there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

struct TerminalCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string shown;          // on the terminal
  std::string absent;         // never on the terminal
  bool linkBackedUp = false;  // a new a.QEB took the name, the link is a.OLD
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalOutput : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalOutput, TakesNoCiphertext) {
  const TerminalCase& c = GetParam();
  TempDir dir;
  writeText(dir / "a.txt", "plain words on the screen");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kkey", "-oc.QEB", "a.txt"}).exitCode, 0);
  fs::create_symlink("/dev/tty", dir.path() / "a.QEB");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = c.args;
  PtySession session(spec);
  RunResult r = session.finish();
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(c.absent), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("QEB01"), std::string::npos) << "a container on the screen";
  EXPECT_TRUE(fs::is_symlink(dir.path() / (c.linkBackedUp ? "a.OLD" : "a.QEB")));
  if (c.linkBackedUp) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "a.QEB")));
  }
  EXPECT_EQ(readText(dir / "a.txt"), "plain words on the screen");
}

const std::string kRefused = "is a terminal, where ciphertext would only garble the screen";

INSTANTIATE_TEST_SUITE_P(
    Outputs, TerminalOutput,
    ::testing::Values(
        TerminalCase{"StandardOutput",
                     {"-e", "-m", "-kkey", "-o-", "a.txt"},
                     9,
                     "qeb: -o-: standard output: " + kRefused,
                     "encryption ok"},
        TerminalCase{
            "StandardOutputBeforeAnyKeyPrompt", {"-e", "-m", "-o-", "a.txt"}, 9, "qeb -h lists the options", "Key"},
        TerminalCase{
            "StandardOutputHeaderless", {"-e", "-m", "-kkey", "-n-", "-o-", "a.txt"}, 9, kRefused, "encryption ok"},
        TerminalCase{"TheTerminalByName",
                     {"-e", "-m", "-kkey", "-o/dev/tty", "a.txt"},
                     9,
                     "qeb: /dev/tty: " + kRefused,
                     "encryption ok"},
        TerminalCase{
            "StandardOutputByName", {"-e", "-m", "-kkey", "-o/dev/stdout", "a.txt"}, 9, kRefused, "encryption ok"},
        // a.QEB is a link to the terminal: a name qeb made up is never
        // written through, the link is backed up as itself.
        TerminalCase{"AnOutputNameLeadingToIt", {"-e", "-m", "-kkey", "a.txt"}, 0, "", kRefused, true},
        // Plain text may be read there.
        TerminalCase{"DecryptedText", {"-d", "-m", "-kkey", "-o-", "c.QEB"}, 0, "plain words on the screen", kRefused}),
    [](const ::testing::TestParamInfo<TerminalCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qeb::test
