// No key text and no key byte reaches a message, the listing, a file name
// or a file the run writes, whatever the run does with the key.
#include <gtest/gtest.h>

#include <filesystem>

#include "container/key.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/tree.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKeyText = "Sesame Street 42";
// Only the WrongKey case uses this; notes.QEB is made under kKeyText, so that run decrypts with a
// key that does not match.
const std::string kOtherKeyText = "Wrong Horse 99";

struct SecretCase {
  // Becomes the test's name, so it must be unique and hold only letters and digits.
  std::string label;
  // Must not be empty and must start with the option that picks the mode, because the key option
  // goes in right behind the first element.
  std::vector<std::string> args;  // the key option is added
  // Goes in without "-k" but with any leading ';', '#' or '=', which both the command line and
  // deriveKey() get to see.
  std::string keyText;
};

void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.label; }

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

bool contains(const Bytes& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class Secrets : public ::testing::TestWithParam<SecretCase> {};

// Runs qeb once with the case's key, then searches both output streams and the whole directory,
// names and contents alike, for that key.
TEST_P(Secrets, StayOutOfEveryOutput) {
  const SecretCase& c = GetParam();
  TempDir dir;
  writeText(dir / "report.txt", "the report");
  writeText(dir / "notes", "some notes");
  // Makes notes.QEB and notes.raw, the inputs of the decrypting and listing cases. No -s is given,
  // so notes is still there for the second run.
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-k" + kKeyText, "-f", "notes"}).exitCode, 0);
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-n-", "-k" + kKeyText, "-onotes.raw", "notes"}).exitCode, 0);

  std::vector<std::string> args = c.args;
  // {"-e", "-f", "report.txt"} becomes -e, -kSesame Street 42, -f, report.txt.
  args.insert(args.begin() + 1, "-k" + c.keyText);
  RunResult r = runQeb(dir.path().string(), args);
  // The exit code is left open, since the cases include a wrong key and a missing key file.
  EXPECT_EQ(r.signal, 0);

  Key key{};
  const bool derived = deriveKey(c.keyText, key) == KeyResult::ok;
  const std::string keyBytes(key.begin(), key.end());
  // The first eight characters catch a shortened leak too: "Sesame S" would be found even where
  // the full text was cut off.
  const std::string secrets[] = {c.keyText, c.keyText.substr(0, 8)};
  for (const std::string& secret : secrets) {
    EXPECT_FALSE(contains(r.out, secret)) << "on standard output: " << r.out;
    EXPECT_FALSE(contains(r.err, secret)) << "on standard error: " << r.err;
  }
  // Where no key could be derived there are no key bytes to look for; the text checks above still
  // count.
  if (derived) {
    EXPECT_FALSE(contains(r.out, keyBytes));
    EXPECT_FALSE(contains(r.err, keyBytes));
  }
  // The snapshot also takes in the sources and the files of the two preparing runs, so none of
  // those may hold the key text either.
  for (const auto& [name, entry] : snapshotTree(dir.path())) {
    for (const std::string& secret : secrets) {
      EXPECT_FALSE(contains(name, secret)) << name;
      EXPECT_FALSE(contains(entry.bytes, secret)) << name;
    }
    if (derived) {
      EXPECT_FALSE(contains(entry.bytes, keyBytes)) << name;
    }
  }
}

// The split literals of HexKey join into a single key text: '=' and 32 hex digits.
INSTANTIATE_TEST_SUITE_P(Runs, Secrets,
                         ::testing::Values(SecretCase{"EncryptVerboseHiddenName", {"-e", "-f", "report.txt"}, kKeyText},
                                           SecretCase{"EncryptHeaderless", {"-e", "-n-", "report.txt"}, kKeyText},
                                           SecretCase{"DecryptVerbose", {"-d", "-odecrypted", "notes.QEB"}, kKeyText},
                                           SecretCase{"DecryptHeaderless", {"-d", "-n-", "notes.raw"}, kKeyText},
                                           SecretCase{"List", {"-f", "notes.QEB"}, kKeyText},
                                           SecretCase{"WrongKey", {"-d", "notes.QEB"}, kOtherKeyText},
                                           SecretCase{"LiteralKey", {"-e", "report.txt"}, ";" + kKeyText},
                                           SecretCase{"MissingKeyFile", {"-e", "report.txt"}, "#" + kKeyText},
                                           SecretCase{"HexKey",
                                                      {"-e", "report.txt"},
                                                      "=53657361"
                                                      "6D652053"
                                                      "74726565"
                                                      "74203432"}),
                         [](const auto& testInfo) { return testInfo.param.label; });

}  // namespace
}  // namespace qeb::test
