// What a user and a script can rely on: options that a file name cannot
// take over, keys that are what they look like, exit codes that tell a
// passed-over file, messages that say why, dates past 2038, and an end with
// message 4 instead of an abort when memory runs short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "container/key.hpp"
#include "support/decipher.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/sanitizer.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Collects bare entry names, directories included, without descending into them. A set makes two
// snapshots compare equal whatever order the directory yields, so a test can state the exact
// content it expects.
std::set<std::string> filesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
  return names;
}

// Being a void helper, it can use ASSERT_EQ, but a failure there returns from the helper alone:
// the calling test goes on with the file's time unchanged.
void setTime(const std::string& path, std::int64_t seconds) {
  // UTIME_OMIT in the nanosecond field of the first entry leaves the access time as it is. The
  // second entry sets the modification time with zero nanoseconds, so that whole seconds compare
  // exactly later.
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// EXPECT_EQ is used because ASSERT_EQ does not compile in a function that returns a value. When
// stat fails, the zeroed struct makes the result 0, next to the failure already recorded.
std::int64_t modifiedSeconds(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtime;
}

// ---------------------------------------------------------------------------
// Options and key texts

struct OptionCase {
  const char* name;
  std::vector<std::string> files;  // empty files made first, beside a.txt
  std::vector<std::string> args;
  int exitCode;
  std::string message;          // a part of standard error; empty: none at all
  std::set<std::string> added;  // files the run leaves beside the ones made
};

// GoogleTest finds this overload by the argument's namespace and prints the case name instead of a
// dump of the struct's bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionsAndKeys : public ::testing::TestWithParam<OptionCase> {};

// Each case runs qeb once and checks four things: exit code, standard error, the exact set of
// names in the directory, and that a.txt still holds its text. A refused case therefore also
// proves that no output was made, since its added set is empty.
TEST_P(OptionsAndKeys, DoWhatTheyLookLike) {
  const OptionCase& c = GetParam();
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  // These files must exist before the snapshot below, or the final comparison would count them as
  // made by the run.
  for (const std::string& name : c.files) writeText(dir / name, "");
  const std::set<std::string> before = filesIn(dir);

  RunResult r = runQeb(dir.path().string(), c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  // The empty text needs a branch of its own: every string contains the empty string, so
  // contains() would accept any output, where a case without a message demands silence.
  if (c.message.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
  std::set<std::string> expected = before;
  // The expected set is the snapshot plus the outputs. For DotSlashNamesTheFile that is -s1.txt
  // and a.txt from before, with -s1.QEB and a.QEB added.
  expected.insert(c.added.begin(), c.added.end());
  EXPECT_EQ(filesIn(dir), expected) << "nothing else is made, nothing taken away";
  EXPECT_EQ(readText(dir / "a.txt"), "alpha");
}

// In the encrypting cases below, a bare -k followed by a word that is no option draws this text,
// as the word may be a key set apart by a space. A bare -k at the end or before an option draws
// kEmpty instead.
const std::string kAfterBareK = "write the key right after -k";
const std::string kBadHex = "needs exactly 32 hexadecimal digits";
const std::string kEmpty = "the key is empty";

// The notice cases sit on the edges of two limits. With -a4, -a5 or -a7 the limit is 16: "correct
// horse ba" has exactly 16 characters and stays silent. With -a2, -a3 or no -a it is 8: "correct "
// has 8 and stays silent, "correct h" has 9 and is told. For hexadecimal keys, 33 digits fail as 8
// do, and so do 32 characters ending in G. The case name becomes part of the test name, so it must
// be unique and hold letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Words, OptionsAndKeys,
    ::testing::Values(
        // A phrase after a space: the shell makes it a word of its own.
        OptionCase{"PhraseAfterASpace", {}, {"-e", "-m", "-k", "my secret phrase", "a.txt"}, 7, kAfterBareK, {}},
        OptionCase{"BareKeyBeforeAFileName", {}, {"-e", "-m", "-k", "a.txt"}, 7, kAfterBareK, {}},
        OptionCase{"BareKeyBeforeAnOption", {}, {"-e", "-k", "-m", "a.txt"}, 7, kEmpty, {}},
        OptionCase{"BareKeyLast", {}, {"-e", "-m", "a.txt", "-k"}, 7, kEmpty, {}},
        OptionCase{"EmptyPhrase", {}, {"-e", "-m", "-k:", "a.txt"}, 7, kEmpty, {}},
        OptionCase{"EmptyLiteral",
                   {},
                   {"-e", "-m", "-k;", "a.txt"},
                   7,
                   "the key is empty (;TEXT with no text would be sixteen zero bytes",
                   {}},
        OptionCase{"HexWithoutDigits", {}, {"-e", "-m", "-k=", "a.txt"}, 7, kBadHex, {}},
        OptionCase{"HexTooShort", {}, {"-e", "-m", "-k=00112233", "a.txt"}, 7, kBadHex, {}},
        OptionCase{"HexTooLong", {}, {"-e", "-m", "-k=00112233445566778899AABBCCDDEEFF0", "a.txt"}, 7, kBadHex, {}},
        OptionCase{
            "HexWithANonDigit", {}, {"-e", "-m", "-k=00112233445566778899AABBCCDDEEFG", "a.txt"}, 7, kBadHex, {}},
        OptionCase{
            "HexOfThirtyTwoDigits", {}, {"-e", "-m", "-k=00112233445566778899aabbccddeeff", "a.txt"}, 0, "", {"a.QEB"}},
        OptionCase{"LongPhraseIsTakenWithANotice",
                   {},
                   {"-e", "-m", "-a4", "-kcorrect horse battery staple", "a.txt"},
                   0,
                   "only the first 16 characters of the key count",
                   {"a.QEB"}},
        OptionCase{"LongLiteralIsTakenWithANotice",
                   {},
                   {"-e", "-m", "-a7", "-k;0123456789abcdefXYZ", "a.txt"},
                   0,
                   "only the first 16 characters of the key count",
                   {"a.QEB"}},
        OptionCase{"SixteenCharactersNeedNoNoticeWithIdea",
                   {},
                   {"-e", "-m", "-a5", "-kcorrect horse ba", "a.txt"},
                   0,
                   "",
                   {"a.QEB"}},
        // FEAL-N and DES take key bytes 0-7, from the first 8 characters.
        OptionCase{"NineCharactersWithoutIdeaGetANotice",
                   {},
                   {"-e", "-m", "-a3", "-kcorrect h", "a.txt"},
                   0,
                   "only the first 8 characters of the key count with these ciphers",
                   {"a.QEB"}},
        OptionCase{"LongLiteralWithoutIdeaGetsTheNoticeOfEight",
                   {},
                   {"-e", "-m", "-k;0123456789abcdefXYZ", "a.txt"},
                   0,
                   "only the first 8 characters of the key count with these ciphers",
                   {"a.QEB"}},
        OptionCase{"EightCharactersNeedNoNotice", {}, {"-e", "-m", "-a2", "-kcorrect ", "a.txt"}, 0, "", {"a.QEB"}},
        // The last -k counts: an earlier empty one is no matter.
        OptionCase{"LaterKeyReplacesAnEmptyOne", {}, {"-e", "-m", "-k", "-kgood key", "a.txt"}, 0, "", {"a.QEB"}},
        // Words that read as options and also name files.
        OptionCase{"OptionWordNamingAFile",
                   {"-s1.txt"},
                   {"-e", "-m", "-kkey", "-s1.txt", "a.txt"},
                   9,
                   "-s1.txt: would be taken as an option, but it is also the name of a file here; "
                   "nothing was done. To name the file, write ./-s1.txt, or put -- before the file names",
                   {}},
        // ./WORD would name another file: only -- names this one.
        OptionCase{"SlashOptionNamingAFile",
                   {},
                   {"-e", "-m", "-kkey", "/tmp", "a.txt"},
                   9,
                   "qeb: /tmp: would be taken as an option, but it is also the name of a file; nothing was "
                   "done. To name the file, put -- before the file names\n",
                   {}},
        OptionCase{
            "ListWordNamingAFile", {"@names"}, {"-e", "-m", "-kkey", "@names", "a.txt"}, 9, "write ./@names", {}},
        OptionCase{"DotSlashNamesTheFile",
                   {"-s1.txt"},
                   {"-e", "-m", "-kkey", "./-s1.txt", "a.txt"},
                   0,
                   "",
                   {"-s1.QEB", "a.QEB"}},
        OptionCase{"DoubleDashEndsTheOptions",
                   {"-s1.txt", "@names"},
                   {"-e", "-m", "-kkey", "--", "-s1.txt", "@names", "a.txt"},
                   0,
                   "",
                   {"-s1.QEB", "@names.QEB", "a.QEB"}},
        // After --, a word that reads as an option is a name, here of no file.
        OptionCase{"OptionAfterDoubleDashIsAName",
                   {},
                   {"-e", "-kkey", "--", "-m", "a.txt"},
                   1,
                   "-m: cannot be read (No such file or directory); passed over",
                   {"a.QEB"}}),
    [](const ::testing::TestParamInfo<OptionCase>& param) { return std::string(param.param.name); });

// Four runs build on one another: a refusal that must leave the directory as it was, an encryption
// with -- that disposes of its sources, a decryption with the planted key that must fail, and one
// with the real key that restores the texts.
TEST(Options, PlantedKeyFileNameCannotTakeOverTheKey) {
  // What a shell hands over for  qeb -e -s -k'my secret' *.txt  in a
  // directory where someone left an empty file named -kevil.txt.
  TempDir dir;
  writeText(dir / "-kevil.txt", "");
  writeText(dir / "a.txt", "alpha");
  writeText(dir / "b.txt", "bravo");
  // Taken after all three files are written, so that equality after the refused run covers both
  // new outputs and sources removed by -s.
  const std::set<std::string> before = filesIn(dir);
  RunResult r = runQeb(dir.path().string(), {"-e", "-s", "-m", "-kmy secret", "-kevil.txt", "a.txt", "b.txt"});
  EXPECT_EQ(r.exitCode, 9) << r.err;
  EXPECT_TRUE(contains(r.err, "./-kevil.txt")) << r.err;
  EXPECT_EQ(filesIn(dir), before) << "refused before anything is done";
  EXPECT_EQ(readText(dir / "a.txt"), "alpha");

  // With -- the planted name is a file like the others, and the key is ours.
  r = runQeb(dir.path().string(), {"-e", "-s", "-m", "-kmy secret", "--", "-kevil.txt", "a.txt", "b.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The exact set shows two things at once: each of the three names got a container, and -s
  // removed each source, the planted one included.
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"-kevil.QEB", "a.QEB", "b.QEB"}));
  // The same word is an option this time: the run before disposed of the file named -kevil.txt, so
  // nothing of that name is left to make it ambiguous. It gives the key evil.txt, and code 6 shows
  // that a.QEB was not made with it.
  r = runQeb(dir.path().string(), {"-d", "-m", "-kevil.txt", "a.QEB"});
  EXPECT_EQ(r.exitCode, 6) << "not the planted key: " << r.err;
  // Without -s the failed attempt left a.QEB in place, so it can be decrypted here with the right
  // key.
  r = runQeb(dir.path().string(), {"-d", "-m", "-kmy secret", "a.QEB", "b.QEB"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "a.txt"), "alpha");
  EXPECT_EQ(readText(dir / "b.txt"), "bravo");
}

// Encrypting refuses an empty key with code 7, as the cases above show, while decrypting has to
// accept it. The container is therefore made with 16 spaces written out and then opened with both
// spellings of the empty key.
TEST(Keys, DecryptingKeepsTheConversionOfEveryText) {
  // The empty key is 16 spaces, as ever: containers made under it open.
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-s", "-k" + std::string(16, ' '), "a.txt"}).exitCode, 0);
  for (const std::vector<std::string>& key : {std::vector<std::string>{"-k"}, {"-k:"}}) {
    // On the first pass the file is already gone, disposed of by -s, and fs::remove then just
    // returns false. On the second pass it takes away what the first restored, so that readText
    // cannot pass on an old file. The container stays for both passes, as the decrypting runs
    // carry no -s.
    fs::remove(dir.path() / "a.txt");
    std::vector<std::string> args = {"-d", "-m"};
    args.insert(args.end(), key.begin(), key.end());
    args.push_back("a.QEB");
    RunResult r = runQeb(dir.path().string(), args);
    ASSERT_EQ(r.exitCode, 0) << key[0] << r.err;
    EXPECT_EQ(readText(dir / "a.txt"), "alpha");
  }
}

// With no -k among the arguments the program asks for the key, and asks again to confirm it. Both
// entries have to be the same bytes, so the same sequence with its control code is sent twice.
TEST(Keys, TypedControlCodesGetANoticeAndArePartOfTheKey) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"-e", "-m", "a.txt"};
  PtySession session(spec);
  ASSERT_TRUE(session.waitFor("Key: "));
  // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
  // follows: written in one piece, \x7fd would be read as a single escape. The \r stands for the
  // Enter key.
  session.send(
      "abc\x7f"
      "d\r");
  ASSERT_TRUE(session.waitFor("Key again: "));
  session.send(
      "abc\x7f"
      "d\r");
  RunResult r = session.finish();
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "control codes: they are part of the key")) << r.out;
  // The Backspace (code 8, as the terminal's DEL arrives) is in the key:
  // "abd" does not open the container.
  EXPECT_EQ(runQeb(dir.path().string(), {"-d", "-m", "-kabd", "a.QEB"}).exitCode, 6);
  // The key is given as the five bytes a, b, c, code 8, d. The output goes to a name of its own,
  // since a.txt still exists and reading that would prove nothing.
  EXPECT_EQ(runQeb(dir.path().string(), {"-d", "-m",
                                         "-kabc\b"
                                         "d",
                                         "-oback", "a.QEB"})
                .exitCode,
            0);
  EXPECT_EQ(readText(dir / "back"), "alpha");
}

// Two different failures with a code each. A missing key file fails when it is opened, code 12. On
// Linux a directory can be opened for reading and fails when it is read, hence the other wording
// and code 10. Both messages are compared whole, so a second line on standard error would fail the
// test too.
TEST(Keys, KeyFileMessagesNameTheKeyFile) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  fs::create_directory(dir.path() / "keydir");
  RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-k#no.key", "a.txt"});
  EXPECT_EQ(r.exitCode, 12);
  EXPECT_EQ(r.err, "qeb: no.key: the key file cannot be opened (No such file or directory); the run stops\n");
  r = runQeb(dir.path().string(), {"-e", "-m", "-k#keydir", "a.txt"});
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_EQ(r.err, "qeb: keydir: could not be read (Is a directory); the run stops\n");
  // The run stops before any output is begun: no a.QEB beside the two entries made here.
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"a.txt", "keydir"}));
}

// ---------------------------------------------------------------------------
// Exit codes and messages

struct MixedCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  // Each of these must occur somewhere in standard error. An empty list checks nothing, unlike an
  // empty message in OptionCase, which demands silence.
  std::vector<std::string> messages;
  std::vector<std::string> restored;  // decrypted files the run leaves
};

void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }

class MixedRuns : public ::testing::TestWithParam<MixedCase> {};

// The setup makes one.QEB and two.QEB under the key "right", removes their sources, and adds a
// file that is no container and a directory. Whatever "one" or "two" exists after the run under
// test was therefore restored by it.
TEST_P(MixedRuns, EndWithAnExitCodeThatTellsWhatHappened) {
  const MixedCase& c = GetParam();
  TempDir dir;
  for (const char* name : {"one", "two"}) writeText(dir / name, std::string("content of ") + name);
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kright", "one", "two"}).exitCode, 0);
  fs::remove(dir.path() / "one");
  fs::remove(dir.path() / "two");
  writeText(dir / "plain.QEB", "no container at all");
  fs::create_directory(dir.path() / "folder");

  RunResult r = runQeb(dir.path().string(), c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  for (const std::string& message : c.messages) EXPECT_TRUE(contains(r.err, message)) << r.err;
  for (const std::string& name : c.restored)
    EXPECT_EQ(readText(dir / name), "content of " + std::string(name == "one" ? "one" : "two"));
  // The other half of the check: a text the case does not list must be absent. This is what shows
  // that a listing restores nothing, and that the run with the wrong key left no output behind.
  for (const char* name : {"one", "two"}) {
    if (std::find(c.restored.begin(), c.restored.end(), name) == c.restored.end()) {
      EXPECT_FALSE(fileExists(dir / name)) << name;
    }
  }
}

// The faulty names stand before or between good ones, so the restored files show that the run went
// on past them and still ended with 1. A wrong key outranks that: gone.QEB alone would give 1, but
// the run ends with 6. The last two cases name a file that does not exist, yet end with 9 and 0,
// so the refused value and the help are dealt with in its place.
INSTANTIATE_TEST_SUITE_P(
    Runs, MixedRuns,
    ::testing::Values(MixedCase{"AllTreated", {"-d", "-m", "-kright", "one.QEB", "two.QEB"}, 0, {}, {"one", "two"}},
                      MixedCase{"MissingFile",
                                {"-d", "-m", "-kright", "one.QEB", "gone.QEB", "two.QEB"},
                                1,
                                {"gone.QEB: cannot be read (No such file or directory); passed over"},
                                {"one", "two"}},
                      MixedCase{
                          "DirectoryAndNoContainer",
                          {"-d", "-m", "-kright", "folder", "one.QEB", "plain.QEB", "two.QEB"},
                          1,
                          {"folder: cannot be read (Is a directory); passed over", "plain.QEB: is not a container"},
                          {"one", "two"}},
                      MixedCase{"ListingWithAMissingFile",
                                {"one.QEB", "gone.QEB"},
                                1,
                                {"gone.QEB: cannot be read (No such file or directory)"},
                                {}},
                      MixedCase{"EncryptingADirectory",
                                {"-e", "-m", "-kright", "folder"},
                                1,
                                {"folder: cannot be read (Is a directory); passed over"},
                                {}},
                      // A fatal end keeps its own code, passed-over files before it or not.
                      MixedCase{"WrongKeyAfterAMissingFile",
                                {"-d", "-m", "-kwrong", "gone.QEB", "one.QEB", "two.QEB"},
                                6,
                                {"one.QEB: the key does not match"},
                                {}},
                      MixedCase{"UnreadableListFile",
                                {"-d", "-m", "-kright", "@folder", "one.QEB"},
                                1,
                                {"folder: cannot be read (Is a directory); passed over"},
                                {"one"}},
                      MixedCase{"RefusedValueIsNine", {"-e", "-a9", "gone"}, 9, {"-a9: -a takes"}, {}},
                      MixedCase{"HelpStaysZero", {"-e", "-h", "gone"}, 0, {}, {}}),
    [](const ::testing::TestParamInfo<MixedCase>& param) { return std::string(param.param.name); });

TEST(Messages, PermissionDeniedIsTheReasonGiven) {
  TempDir dir;
  // Execute permission for group and others lets another user pass through the directory and reach
  // a file by name. The refusal then comes from the mode of the file itself, set below to reading
  // and writing by its owner.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  writeText(dir / "secret.QEB", "whatever");
  fs::permissions(dir.path() / "secret.QEB", fs::perms::owner_read | fs::perms::owner_write);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"secret.QEB"};
  spec.user = 65534;  // nobody: cannot open a file only its owner may read
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "qeb: secret.QEB: cannot be read (Permission denied); passed over\n")) << r.err;
}

// An output that cannot be made or written: the message gives the system's
// reason, not a guess, and nothing is left of the output.
TEST(Messages, OutputFailuresGiveTheSystemsReason) {
  TempDir dir;
  writeText(dir / "z.txt", "zulu");
  // A directory takes the very name the output would get, so creating the file fails with the
  // system's "Is a directory".
  fs::create_directory(dir.path() / "z.QEB");
  RunResult taken = runQeb(dir.path().string(), {"-e", "-m", "-kkey", "z.txt"});
  EXPECT_EQ(taken.exitCode, 2);
  EXPECT_EQ(taken.err, "qeb: z.QEB: cannot be created (Is a directory); the run stops\n");
  // The trailing slash makes -o name a directory: the message shows the output path as
  // nodir/z.QEB. As nodir does not exist, the creation fails for a different reason but with the
  // same code 2.
  RunResult missing = runQeb(dir.path().string(), {"-e", "-m", "-kkey", "-onodir/", "z.txt"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err, "qeb: nodir/z.QEB: cannot be created (No such file or directory); the run stops\n");
  EXPECT_EQ(readText(dir / "z.txt"), "zulu");
  // Cleaning up after the failure must not remove what stood there before. The directory is empty,
  // so a plain removal by name could have succeeded.
  EXPECT_TRUE(fs::is_directory(dir.path() / "z.QEB"));
}

// The output directory is a small file system of its own, mounted in a
// private mount namespace that ends with the run; what the run left there
// is listed on standard output before it goes.
RunResult runOnOwnFileSystem(const TempDir& dir, const std::string& mountOptions, std::vector<std::string> args) {
  fs::create_directory(dir.path() / "out");
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.program = "/usr/bin/unshare";
  // After sh -c SCRIPT the first word becomes $0 and the rest become "$@", so the script runs the
  // qeb binary with the arguments appended below, without splitting them again. The exit code is
  // saved in rc because ls would replace it. Code 125 is kept for a mount that failed, so that the
  // caller can tell it from a result of qeb.
  spec.args = {
      "-m", "sh", "-c",
      "mount -t tmpfs -o " + mountOptions + " tmpfs out || exit 125; \"$0\" \"$@\"; rc=$?; ls -A out; exit $rc",
      QEB_BINARY};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  return runQeb(spec);
}

TEST(Messages, FullOrReadOnlyFileSystemIsTheReasonGiven) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare"))
    GTEST_SKIP() << "a file system of its own needs root and unshare for a private mount namespace";
  struct Case {
    const char* mountOptions;
    int exitCode;
    std::string message;
  };
  // The first case has 65536 bytes of room for 200000 bytes of data: the output can be created,
  // and the failure comes while writing, code 3. In the second the file system is read-only, so
  // creating the output already fails, code 2.
  for (const Case& c : {Case{"size=64k", 3,
                             "qeb: out/big.QEB: writing failed (No space left on device); the partial output "
                             "was removed. The run stops\n"},
                        Case{"ro,size=64k", 2,
                             "qeb: out/big.QEB: cannot be created (Read-only file system); "
                             "the run stops\n"}}) {
    TempDir dir;
    const Bytes plain = randomBytes(200000, 5);
    writeFile(dir / "big.bin", plain);
    // The -s asks for the source to be disposed of. That makes the last check of this loop count:
    // a failed run has to leave big.bin whole although its removal was requested.
    RunResult r = runOnOwnFileSystem(dir, c.mountOptions, {"-e", "-m", "-s", "-kkey", "-oout/", "big.bin"});
    if (r.exitCode == 125) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.mountOptions;
    EXPECT_EQ(r.err, c.message) << c.mountOptions;
    // Standard output holds what ls -A found, names with a leading dot included. Nothing there
    // means that the partial output is gone, not merely reported as removed.
    EXPECT_EQ(r.out, "") << "left on the file system: " << r.out;
    EXPECT_EQ(readFile(dir / "big.bin"), plain) << "the source is kept";
  }
}

// Planted names with escape sequences, met by a wildcard: every message
// shows them as the listing does, control bytes as '?', so nothing reaches
// the terminal as a command.
TEST(Messages, NamesAreShownWithControlBytesMasked) {
  TempDir dir;
  const std::string title = "\x1b]0;owned\x07t\x1b[2J.txt";
  const std::string red = "\x1b[31mred\x7f";
  writeText(dir / title, "not a container");
  fs::create_directory(dir.path() / red);
  std::vector<std::string> star;
  // Gathers the names as a shell would expand a wildcard, sorted to give a fixed order. The list
  // is made once, before any run, so the container made by the encrypting run does not enter the
  // later listing.
  for (const auto& entry : fs::directory_iterator(dir.path())) star.push_back(entry.path().filename().string());
  std::sort(star.begin(), star.end());

  std::vector<std::string> list{"--"};
  list.insert(list.end(), star.begin(), star.end());
  std::vector<std::string> encrypt{"-e", "-m", "-kkey", "--"};
  encrypt.insert(encrypt.end(), star.begin(), star.end());
  for (const auto& args : {list, encrypt}) {
    RunResult r = runQeb(dir.path().string(), args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The newline that ends a message is the one control byte allowed. The cast matters where char
    // is signed: a byte of 0x80 or more would be negative there and wrongly count as below 0x20.
    for (char c : r.err) EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) << r.err;
    EXPECT_TRUE(contains(r.err, "qeb: ?[31mred?: cannot be read")) << r.err;
  }
  // Listed once more for a message that belongs to listing alone: when encrypting, a text file is
  // an ordinary source and nobody asks whether it is a container.
  RunResult listed = runQeb(dir.path().string(), list);
  EXPECT_TRUE(contains(listed.err, "qeb: ?]0;owned?t?[2J.txt: is not a container")) << listed.err;
}

// ---------------------------------------------------------------------------
// Bodies that do not hold what their header says

TEST(Headerless, WrongKeyKeepsTheSourceAndLeavesNoOutput) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha bravo charlie");
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-n-", "-kright", "-oa.raw", "a.txt"}).exitCode, 0);
  const Bytes raw = readFile(dir / "a.raw");
  // The pad bytes come from the clock, so which wrong key deciphers the
  // count byte to 8 or more is found for this body: one in 32 keys would
  // give a count that looks right.
  std::string wrong;
  // Tries -kwrong0, -kwrong1 and so on until one is certain to be refused. The key text is the
  // candidate without its first two characters, "-k". Deciphering works in place, so each
  // candidate starts from a fresh copy of the raw body.
  for (int i = 0; wrong.empty(); ++i) {
    const std::string candidate = "-kwrong" + std::to_string(i);
    Key key{};
    ASSERT_EQ(deriveKey(candidate.substr(2), key), KeyResult::ok);
    Bytes body = raw;
    decipherInPlace(key, 1, 1, 8, body);
    if (body.back() >= 8) wrong = candidate;
  }
  // Both forms of disposal must spare the source. The second pass relies on the first having left
  // a.raw untouched.
  for (const char* disposal : {"-s", "-s1"}) {
    RunResult r = runQeb(dir.path().string(), {"-d", "-m", "-n-", wrong, disposal, "a.raw"});
    EXPECT_EQ(r.exitCode, 6) << r.err;
    EXPECT_TRUE(contains(r.err, "a.raw: the key does not match")) << r.err;
    EXPECT_EQ(readFile(dir / "a.raw"), raw) << "the source is kept";
    EXPECT_FALSE(fileExists(dir / "a.OUT")) << "no output";
  }
  // The right key: the file comes back, and its source still stays, as
  // nothing vouched for the key.
  RunResult r = runQeb(dir.path().string(), {"-d", "-m", "-n-", "-kright", "-s", "a.raw"});
  // The output is complete, yet the code is 1: the disposal asked for by -s was not carried out,
  // and a script must be able to see that.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "a.raw: is kept: a file without a header has no key check")) << r.err;
  EXPECT_EQ(readText(dir / "a.OUT"), "alpha bravo charlie");
  EXPECT_EQ(readFile(dir / "a.raw"), raw);
}

// A container without a check record (zeros at file offsets 21-24, as
// every container made before it) restores the whole blocks a cut body
// holds; one with a record cannot match it, and nothing is written.
TEST(ShortBody, WhatIsThereIsRestoredWithoutARecordAndNothingWithOne) {
  for (bool record : {false, true}) {
    SCOPED_TRACE(record ? "with a check record" : "without a check record");
    TempDir dir;
    writeFile(dir / "a.bin", randomBytes(100, 13));
    ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kright", "a.bin"}).exitCode, 0);
    fs::remove(dir.path() / "a.bin");
    Bytes cut = readFile(dir / "a.QEB");
    // Makes sure the run wrote a record at all. Were the four bytes zero already, the pass with a
    // record would test the same container as the pass without one.
    ASSERT_NE(std::vector<std::uint8_t>(cut.begin() + 21, cut.begin() + 25), Bytes(4, 0));
    if (!record) std::fill(cut.begin() + 21, cut.begin() + 25, 0);
    // The 100 bytes are padded to 104, or 13 blocks of 8, so size minus 104 is the length of what
    // stands before the body. Of the 45 bytes kept, 5 blocks make 40 bytes, the figure in both
    // messages; the other 5 bytes are no whole block and cannot be deciphered.
    cut.resize(cut.size() - 104 + 45);  // 45 of the 104 body bytes: 5 whole blocks
    writeFile(dir / "a.QEB", cut);
    RunResult r = runQeb(dir.path().string(), {"-d", "-m", "-s", "-kright", "a.QEB"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(readFile(dir / "a.QEB"), cut) << "no disposal";
    if (record) {
      EXPECT_TRUE(contains(r.err,
                           "a.QEB: does not decrypt to the data its check record vouches for (it ends "
                           "after 40 bytes of 100)"))
          << r.err;
      EXPECT_FALSE(fileExists(dir / "a.bin"));
      continue;
    }
    EXPECT_TRUE(contains(r.err,
                         "a.QEB: ends before the size its header records: 40 bytes of 100 "
                         "restored, the source kept; passed over"))
        << r.err;
    // The same arguments yield the same bytes as at the start of the pass, so the removed source
    // need not be kept in memory.
    const Bytes plain = randomBytes(100, 13);
    EXPECT_EQ(readFile(dir / "a.bin"), Bytes(plain.begin(), plain.begin() + 40));
  }
}

// ---------------------------------------------------------------------------
// List files

TEST(ListFiles, ThousandsOfNamesAreAllTreated) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    writeText(dir / name, name);
    // Both separators occur: a newline follows f0, f7, f14 and so on, a space follows the other
    // names. The last name, f2999, ends with a space, so the list also closes without a newline.
    list += name + (i % 7 == 0 ? "\n" : " ");
  }
  writeText(dir / "names", list);
  RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-kkey", "@names"});
  // The output is cut to 500 characters, as a failure could bring a line for each of the 3000
  // files.
  ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 500);
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(fileExists(dir / ("f" + std::to_string(i) + ".QEB"))) << i;
}

// ---------------------------------------------------------------------------
// Times

struct DateCase {
  // Counted from 1970-01-01 00:00:00 UTC; may be negative for earlier dates.
  std::int64_t seconds;
  // The year is written as years since 1900, so 2040 appears as 140 and 2106 as 206.
  const char* listed;  // date and time as listed in UTC
};

TEST(Times, DatesAfter2038KeepTheirDate) {
  // All three lie above 2147483647, where a signed 32-bit count ends and would turn negative. The
  // last is 2 to the power of 32 minus 1, the greatest value 32 unsigned bits hold. Each must
  // survive twice: in the listing and as the modification time of the restored file.
  for (const DateCase& c : {DateCase{2208988800, "140-01-01  00:00:00"},     // 2040-01-01
                            DateCase{4115059199, "200-05-26  23:59:59"},     // 2100-05-26
                            DateCase{4294967295, "206-02-07  06:28:15"}}) {  // the last one
    SCOPED_TRACE(c.listed);
    TempDir dir;
    writeText(dir / "a.txt", "alpha");
    setTime(dir / "a.txt", c.seconds);
    ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kkey", "a.txt"}).exitCode, 0);
    RunSpec list;
    list.directory = dir.path().string();
    list.args = {"a.QEB"};
    list.environment = {{"TZ", "UTC0"}};
    RunResult listed = runQeb(list);
    EXPECT_TRUE(contains(listed.out, " A.TXT               5  " + std::string(c.listed))) << listed.out;
    ASSERT_EQ(runQeb(dir.path().string(), {"-d", "-m", "-kkey", "-oback", "a.QEB"}).exitCode, 0);
    EXPECT_EQ(modifiedSeconds(dir / "back"), c.seconds);
  }
}

TEST(Times, TimesOutsideTheFieldAreClampedWithANotice) {
  // One value on each side of the range. A day before 1970 becomes 0 and is listed as the first
  // second of 1970; 5000000000 exceeds 4294967295 and is listed as that limit. The run still ends
  // with 0, and the notice appears although -m is given.
  for (const DateCase& c : {DateCase{-86400, "70-01-01  00:00:00"}, DateCase{5000000000, "206-02-07  06:28:15"}}) {
    SCOPED_TRACE(c.seconds);
    TempDir dir;
    writeText(dir / "a.txt", "alpha");
    setTime(dir / "a.txt", c.seconds);
    RunResult r = runQeb(dir.path().string(), {"-e", "-m", "-kkey", "a.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "a.txt: has a modification time outside what a container records")) << r.err;
    RunSpec list;
    list.directory = dir.path().string();
    list.args = {"a.QEB"};
    list.environment = {{"TZ", "UTC0"}};
    EXPECT_TRUE(contains(runQeb(list).out, c.listed));
  }
}

TEST(Times, WithoutTzTheListingFollowsTheSystemZone) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  const std::int64_t stamp = 1750000000;  // 2025-06-15 15:06:40 UTC
  setTime(dir / "a.txt", stamp);
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-m", "-kkey", "a.txt"}).exitCode, 0);
  // The child runs without TZ; so does this computation.
  const char* saved = getenv("TZ");
  // Copied before unsetenv, because the pointer from getenv refers to the environment and may not
  // outlive a change to it.
  const std::string savedValue = saved != nullptr ? saved : "";
  unsetenv("TZ");
  // localtime_r is not required to look at TZ by itself, so tzset has to follow each change of the
  // variable. The second call, after TZ is put back, keeps later tests in this process on their
  // own zone.
  tzset();
  const time_t t = static_cast<time_t>(stamp);
  struct tm local {};
  localtime_r(&t, &local);
  if (saved != nullptr) setenv("TZ", savedValue.c_str(), 1);
  tzset();
  char expected[32];
  // tm_year counts from 1900 and tm_mon from 0, which gives the listing's form directly: in a zone
  // at UTC the stamp becomes 125-06-15  15:06:40.
  std::snprintf(expected, sizeof expected, "%02d-%02d-%02d  %02d:%02d:%02d", local.tm_year, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  RunResult r = runQeb(dir.path().string(), {"a.QEB"});
  EXPECT_TRUE(contains(r.out, expected)) << "expected " << expected << "\n" << r.out;
}

// ---------------------------------------------------------------------------
// Memory

TEST(Memory, ShortAddressSpaceEndsWithMessage4NeverAnAbort) {
#ifdef QEB_UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's own reservations need far more address space";
#else
  TempDir dir;
  writeFile(dir / "a.bin", randomBytes(50000, 21));
  int ended4 = 0, done = 0;
  // From below what the loader needs to well above what a run needs: the
  // program's own footprint moves with how it is linked.
  for (rlim_t kib = 2048; kib <= 10240; kib += 32) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    RunSpec spec;
    spec.directory = dir.path().string();
    spec.args = {"-e", "-m", "-kkey", "a.bin"};
    spec.addressSpaceLimit = kib * 1024;
    RunResult r = runQeb(spec);
    // An abort shows up as a signal, not as an exit code, so this is the check that rules it out
    // at each limit.
    ASSERT_EQ(r.signal, 0) << r.err;
    // The loader itself gave up before qeb ran.
    if (r.exitCode == 127 && r.err.rfind("qeb: ", 0) != 0) continue;
    if (r.exitCode == 4) {
      ++ended4;
      EXPECT_EQ(r.err, "qeb: not enough memory; the run stops\n");
      EXPECT_FALSE(fileExists(dir / "a.QEB")) << "nothing partial";
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ++done;
    // Decrypts without the address space limit: what is tested is the container made under it, not
    // whether decrypting fits as well.
    ASSERT_EQ(runQeb(dir.path().string(), {"-d", "-m", "-kkey", "-oback", "a.QEB"}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "back"), readFile(dir / "a.bin"));
    // The next limit must start without a container. One left over would make the check for a
    // partial output fail, or hide that a run had written nothing.
    fs::remove(dir.path() / "a.QEB");
    fs::remove(dir.path() / "back");
  }
  // Without these two counts the loop could pass while proving nothing, for instance if the loader
  // gave up at each limit or if memory never ran short.
  EXPECT_GT(ended4, 0) << "the range reaches the limits where memory runs short";
  EXPECT_GT(done, 0) << "and the ones where the run completes";
#endif
}

}  // namespace
}  // namespace qeb::test
