// Where outputs land and what happens to the files around them, run
// through the built qeb: each scenario prepares a directory, runs one or
// more commands and then accounts for every file in the directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "long_names_cases.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

// The key is attached to its option as a single argument. make() encrypts with it and decrypted()
// decrypts with it, so a container written under another key would fail the containerOf check even
// if its file were in the right place.
constexpr char kKey[] = "-kpass";

// One thing a scenario puts into its directory.
struct Make {
  // make() handles each kind in its own case of one switch. A storedName edits a container that is
  // already there and a hardLink needs its target, so both must come later in a setup list than
  // the item they refer to.
  enum Kind { text, container, headerless, directory, symlink, hardLink, storedName, socket } kind;
  std::string path;
  std::string value;     // text: contents; containers: the plain text; links: the target;
                         // storedName: the bytes that replace the stored name
  std::string storedAs;  // containers: the name the plain file had
};

Make text(std::string path, std::string contents) { return {Make::text, path, contents, ""}; }
Make container(std::string path, std::string plain, std::string storedAs) {
  return {Make::container, path, plain, storedAs};
}
// The source name is fixed because make() needs some file name to encrypt from, while the
// scenarios expect a headerless file to come back under a name made from the container's own, such
// as c.OUT for c.QEB.
Make headerless(std::string path, std::string plain) { return {Make::headerless, path, plain, "plain.bin"}; }
Make directory(std::string path) { return {Make::directory, path, "", ""}; }
// The target is stored in the link as written, so it is resolved from the link's own directory and
// need not exist. The target of a hard link is instead looked up from the scenario's directory.
Make symlink(std::string path, std::string target) { return {Make::symlink, path, target, ""}; }
Make hardLink(std::string path, std::string target) { return {Make::hardLink, path, target, ""}; }
// A name whose status can be read but which cannot be opened.
Make socketAt(std::string path) { return {Make::socket, path, "", ""}; }
// Only a container written elsewhere can carry such a name.
Make storedName(std::string path, std::string name) { return {Make::storedName, path, name, ""}; }

// Scenarios fill this by position. In {args, 3, {"big.QEB: writing failed"}, {}, 30000} the empty
// braces stand for the items made beforehand, and they must be written out to reach the size limit
// behind them.
struct Command {
  std::vector<std::string> args;
  // Compared for equality with the status of the run, so a command that passes over one file among
  // several must name the non-zero code, even though its other files were written.
  int exitCode = 0;
  // Fragments that standard error shows in this order; none: it is empty.
  std::vector<std::string> err = {};
  // Made right before this command and after the earlier ones have finished. The backup scenarios
  // use it to give X.txt new contents, v2 and then v3, so that each version can be told apart at
  // the end.
  std::vector<Make> before = {};
  // Applies to this one command. The setup runs through make(), which sets no limit, so a
  // container larger than the limit can still be prepared.
  std::optional<rlim_t> fileSizeLimit = std::nullopt;
};

// What a scenario expects of one path afterwards. Every file and link in
// the directory must be expected by a scenario.
struct Expect {
  // The kinds absent and directory do not account for a file; the other five do. The kind text
  // demands given contents, while unchanged demands the bytes the file had before the first
  // command.
  enum Kind { absent, text, containerOf, unchanged, symlinkTo, directory, socket } kind;
  // Written relative to the scenario's directory and in its plainest form, d/a.QEB and not
  // ./d/a.QEB, because the final walk compares this text with the relative names it finds.
  std::string path;
  std::string value = "";
};

// Redundant for a regular file, which the final walk would report anyway, but it also covers
// directories, which the walk skips, and it names the path that a wrong rule would have produced.
Expect absent(std::string path) { return {Expect::absent, path}; }
Expect holds(std::string path, std::string contents) { return {Expect::text, path, contents}; }
Expect containerOf(std::string path, std::string plain) { return {Expect::containerOf, path, plain}; }
Expect unchanged(std::string path) { return {Expect::unchanged, path}; }
Expect linkTo(std::string path, std::string target) { return {Expect::symlinkTo, path, target}; }
Expect isDirectory(std::string path) { return {Expect::directory, path}; }
Expect isSocket(std::string path) { return {Expect::socket, path}; }

// The three lists are worked through in turn: setup once, then the commands in order in the same
// directory, then the expectations on what the last command left. States between two commands are
// not examined, so a scenario must leave its evidence in the final files.
struct Scenario {
  // Becomes part of the test's name through scenarioName, so it must consist of characters
  // GoogleTest accepts there, letters and digits, and must be unique within its suite.
  const char* name;
  std::vector<Make> setup;
  std::vector<Command> commands;
  std::vector<Expect> after;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failing scenario would be shown as a dump of the object's bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
std::string scenarioName(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

// The status is that of the name itself, not of what a link points to, so a dangling link counts
// as something. An error other than a missing path gives a type different from not_found and
// therefore also counts, which makes an absent check fail instead of passing by accident.
bool somethingAt(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

// The plain text of a container, decrypted into a directory of its own.
std::string decrypted(const fs::path& path, bool withHeader = true) {
  // This directory is both where qeb runs and where -o sends the output, so the result is found
  // wherever the stored name puts it, without the caller knowing that name. A relative path
  // argument would be looked up from here and not from the caller's directory.
  TempDir out;
  // The slash after the directory marks -o as a directory and not as an output name, so the file
  // keeps the name that qeb restores.
  std::vector<std::string> args = {"-d", "-m", kKey, "-o" + out.path().string() + "/", path.string()};
  if (!withHeader) args.insert(args.begin(), "-n-");
  RunResult r = runQeb(out.path().string(), args);
  EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
  std::string plain;
  // Exactly one file must appear. With none, the returned text is empty and the count reports why;
  // with several, the text is that of whichever file the iteration gave last, and the count fails
  // as well.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    plain = readText(entry.path());
    ++files;
  }
  EXPECT_EQ(files, 1) << path;
  return plain;
}

// Carries out one setup item below the scenario's directory. It returns void because the ASSERT
// macros leave the enclosing function with a plain return; a fatal failure here ends this item and
// control goes back to the caller.
void make(const TempDir& dir, const Make& m) {
  const fs::path path = dir.path() / m.path;
  // Parents are created on the way, so text("d/report.txt", ...) needs no directory item before
  // it. A scenario lists a directory itself when it is to be empty at the start, as with out or
  // safe.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  switch (m.kind) {
    case Make::text: writeText(path, m.value); break;
    case Make::directory: fs::create_directories(path); break;
    case Make::symlink: fs::create_symlink(m.value, path); break;
    // This overload throws when the target is missing, so the target has to be made by an earlier
    // item.
    case Make::hardLink: fs::create_hard_link(dir.path() / m.value, path); break;
    case Make::container:
    case Make::headerless: {
      // The plain file lives in a directory apart from the scenario's, so the staging leaves
      // nothing there that the final walk would have to account for.
      TempDir staging;
      // qeb stores the name of the file it encrypts, so writing the plain text under storedAs is
      // what puts that name into the header.
      writeText(staging / m.storedAs, m.value);
      std::vector<std::string> args = {"-e", "-m", kKey, "-o" + path.string(), staging / m.storedAs};
      // With -n- the container is written without a header, and the scenarios must then pass -n-
      // again to decrypt it.
      if (m.kind == Make::headerless) args.insert(args.begin(), "-n-");
      RunResult r = runQeb(staging.path().string(), args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      // A zero exit code does not show where the output went. This check catches an -o name that
      // qeb read differently, before a scenario builds on a file that is not there.
      ASSERT_TRUE(fs::exists(path)) << path;
      break;
    }
    case Make::socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The comparison is strict so that at least one byte of the zeroed address stays behind the
      // path and ends it. A temporary directory with a very long name stops here instead of having
      // its path cut short.
      ASSERT_LT(path.string().size(), sizeof address.sun_path);
      std::copy_n(path.c_str(), path.string().size(), address.sun_path);
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      // Binding is what creates the name in the file system. The name outlives the descriptor
      // closed next, and opening it as a file fails, while its status can still be read.
      EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
      break;
    }
    case Make::storedName: {
      // The container has to exist already. Its name bytes are overwritten in place, so everything
      // behind the name keeps its offset.
      Bytes data = readFile(path);
      // A length byte sits directly before the name's bytes. ABCDEFGH.TXT and SUB/EVIL.TXT are
      // both 12 bytes, so the byte at offset 25 stays 12 and bytes 26 to 37 are replaced. The
      // length counts bytes, not characters: 日本XY.TXT is also 12, with three bytes for each of the
      // first two characters.
      constexpr std::size_t kNameLength = 25, kName = 26;
      ASSERT_EQ(data.at(kNameLength), m.value.size()) << "the name keeps its length";
      std::copy(m.value.begin(), m.value.end(), data.begin() + kName);
      writeFile(path, data);
      break;
    }
  }
}

// Gives failure messages a command line to show. Nothing is quoted, so it is meant for reading and
// not for pasting into a shell.
std::string words(const std::vector<std::string>& args) {
  std::string all = "qeb";
  for (const auto& a : args) all += " " + a;
  return all;
}

// Holds no state of its own. The suites below differ in their scenarios and share the one test
// body, so a new rule about outputs usually needs just another Scenario.
class Names : public ::testing::TestWithParam<Scenario> {};

// Prepares the directory, remembers the files that must not change, runs the commands one after
// another and then checks both ways: each expectation against the directory, and each file or link
// in the directory against the expectations. The second direction is what exposes forgotten
// temporaries and unplanned backups.
TEST_P(Names, EveryFileEndsWhereItShould) {
  const Scenario& s = GetParam();
  TempDir dir;
  // The order of the list matters, since a storedName or hardLink item works on what an earlier
  // item made.
  for (const Make& m : s.setup) make(dir, m);
  // Filled after the setup and before the first command, so unchanged means unchanged since the
  // setup. A file first made by a command's own before list has no such snapshot and must be
  // checked by its contents.
  std::map<std::string, Bytes> before;
  for (const Expect& e : s.after)
    if (e.kind == Expect::unchanged) before[e.path] = readFile(dir / e.path);

  for (const Command& c : s.commands) {
    for (const Make& m : c.before) make(dir, m);
    RunSpec spec;
    // qeb runs inside the scenario's directory, so the relative names in the arguments, in the
    // messages and in the expectations all refer to the same place.
    spec.directory = dir.path().string();
    spec.args = c.args;
    spec.fileSizeLimit = c.fileSizeLimit;
    RunResult r = runQeb(spec);
    // A wrong code does not stop the scenario. The later commands and the file checks still run
    // and show what the failure did to the files.
    EXPECT_EQ(r.exitCode, c.exitCode) << words(c.args) << "\n" << r.err;
    // A command that lists no fragments must be silent on standard error, so a new warning in an
    // otherwise successful run is noticed.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << words(c.args);
    }
    // The search for each fragment starts behind the previous match, which enforces their order
    // and keeps one message from satisfying two fragments. A fragment that is missing leaves the
    // position where it was, so the ones after it are still looked for.
    std::size_t from = 0;
    for (const std::string& fragment : c.err) {
      std::size_t at = r.err.find(fragment, from);
      EXPECT_NE(at, std::string::npos) << words(c.args) << "\nstandard error: " << r.err << "\nexpected: " << fragment;
      from = at == std::string::npos ? from : at + fragment.size();
    }
  }

  std::set<std::string> accounted;
  for (const Expect& e : s.after) {
    SCOPED_TRACE(e.path);
    const fs::path path = dir.path() / e.path;
    // A path expected to be absent is left out, so if it exists after all the walk reports it too.
    // Directories are left out because the walk skips them.
    if (e.kind != Expect::absent && e.kind != Expect::directory) accounted.insert(e.path);
    switch (e.kind) {
      case Expect::absent: EXPECT_FALSE(somethingAt(path)); break;
      // The status of the name itself is taken, so a link to a directory does not pass for a
      // directory.
      case Expect::directory: EXPECT_TRUE(fs::is_directory(fs::symlink_status(path))); break;
      case Expect::socket: EXPECT_TRUE(fs::is_socket(fs::symlink_status(path))); break;
      // The comparison is with the text stored in the link, not with the file it leads to. For
      // OUT.OLD it shows that the link itself was renamed and still says c.QEB.
      case Expect::symlinkTo:
        ASSERT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path).string(), e.value);
        break;
      case Expect::text:
        // A link to a file with the right contents must not pass: the output has to be a regular
        // file of its own. The same guard opens the two cases below.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(readText(path), e.value);
        break;
      case Expect::unchanged:
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(readFile(path), before[e.path]);
        break;
      case Expect::containerOf:
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        // A container with a header starts with these five bytes. Checking them first separates a
        // plain or headerless file from one that merely decrypts to the wrong text.
        EXPECT_EQ(readText(path).substr(0, 5), "QEB01");
        EXPECT_EQ(decrypted(path), e.value);
        break;
    }
  }
  // The iterator does not descend through links by default, so files below real are met once, as
  // real/a.QEB, and not a second time as link/a.QEB.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    // is_directory() follows links, so the second condition is needed to keep a link to a
    // directory in the walk. Without it an unexpected link of that sort would go unreported.
    if (entry.is_directory() && !entry.is_symlink()) continue;
    const std::string name = entry.path().lexically_relative(dir.path()).string();
    EXPECT_TRUE(accounted.count(name)) << "unexpected file left: " << name;
  }
}

// The name has 204 bytes and already ends in .QEB, so encrypting it happens in place and the
// temporary beside it, with the same stem and .$$$, is just as long.
const std::string kLongName = std::string(200, 'n') + ".QEB";
// Eight directories of ten letters and a slash each put 88 characters in front of the file's own
// name. The scenario creates them through make(), which makes missing parents.
const std::string kDeepDirectory =
    "aaaaaaaaaa/bbbbbbbbbb/cccccccccc/dddddddddd/eeeeeeeeee/"
    "ffffffffff/gggggggggg/hhhhhhhhhh/";

INSTANTIATE_TEST_SUITE_P(
    OutputNames, Names,
    ::testing::Values(
        Scenario{"ReportTxtGivesReportQebBesideIt",
                 {text("d/report.txt", "report")},
                 {{{"-e", "-m", kKey, "d/report.txt"}}},
                 {holds("d/report.txt", "report"), containerOf("d/report.QEB", "report")}},
        Scenario{"OutputDirectoryTakesEveryOutput",
                 {text("a.txt", "alpha"), text("b.txt", "beta"), directory("safe"), directory("out")},
                 {{{"-e", "-m", kKey, "-osafe/", "a.txt", "b.txt"}},
                  {{"-d", "-m", kKey, "-oout/", "safe/a.QEB", "safe/b.QEB"}}},
                 {holds("a.txt", "alpha"), holds("b.txt", "beta"), containerOf("safe/a.QEB", "alpha"),
                  containerOf("safe/b.QEB", "beta"), holds("out/a.txt", "alpha"), holds("out/b.txt", "beta")}},
        Scenario{
            "OutputNameWithOneFile",
            {text("d/a.txt", "alpha")},
            {{{"-e", "-m", kKey, "-oNEW", "d/a.txt"}}, {{"-d", "-m", kKey, "-oNEW", "d/NEW.QEB"}}},
            {holds("d/a.txt", "alpha"), containerOf("d/NEW.QEB", "alpha"), holds("NEW", "alpha"), absent("d/NEW")}},
        Scenario{"SeveralFilesKeepTheirOwnNames",
                 {text("a.txt", "alpha"), text("b.txt", "beta"), directory("D"), container("c.QEB", "gamma", "C.TXT"),
                  container("e.QEB", "eta", "E.TXT")},
                 {{{"-e", "-m", kKey, "-oD/ALL.ENC", "a.txt", "b.txt"}},
                  {{"-d", "-m", kKey, "-oD/ALL.QEB", "c.QEB", "e.QEB"}}},
                 {holds("a.txt", "alpha"), holds("b.txt", "beta"), containerOf("D/a.ENC", "alpha"),
                  containerOf("D/b.ENC", "beta"), unchanged("c.QEB"), unchanged("e.QEB"), holds("D/c.txt", "gamma"),
                  holds("D/e.txt", "eta"), absent("D/ALL.ENC"), absent("D/ALL.QEB")}},
        Scenario{"DecryptedArchiveLandsInTheCurrentDirectory",
                 {container("archive/X.QEB", "plain", "REPORT.TXT")},
                 {{{"-d", "-m", kKey, "archive/X.QEB"}}},
                 {unchanged("archive/X.QEB"), holds("REPORT.TXT", "plain")}},
        Scenario{"RestoredNameCarriesNoDirectoryOfItsOwn",
                 {container("c.QEB", "one", "ABCDEFGH.TXT"), storedName("c.QEB", "SUB/EVIL.TXT"),
                  container("e.QEB", "two", "ABCDEFGH.TXT"), storedName("e.QEB", "../../EV.TXT"),
                  container("f.QEB", "three", "ABCDEFGH.TXT"), storedName("f.QEB", "C:\\EVIL1.TXT"), directory("out")},
                 {{{"-d", "-m", kKey, "-oout/", "c.QEB"}}, {{"-d", "-m", kKey, "e.QEB", "f.QEB"}}},
                 {unchanged("c.QEB"), unchanged("e.QEB"), unchanged("f.QEB"), holds("out/EVIL.TXT", "one"),
                  holds("EV.TXT", "two"),
                  // A backslash and a colon are bytes of a name here.
                  holds("C:\\EVIL1.TXT", "three")}},
        Scenario{"Utf8NamesComeBackAsWholeCharacters",
                 {text("報告書.docx", "report"), text("Annecy_été.txt", "lake"), directory("out"),
                  container("old.QEB", "older", "日本XY.TXT"), storedName("old.QEB", "日本\xE8\xAA.TXT")},
                 {{{"-e", "-m", kKey, "報告書.docx", "Annecy_été.txt"}},
                  {{"-d", "-m", kKey, "-oout/", "報告書.QEB", "Annecy_été.QEB", "old.QEB"}}},
                 {holds("報告書.docx", "report"), holds("Annecy_été.txt", "lake"), containerOf("報告書.QEB", "report"),
                  containerOf("Annecy_été.QEB", "lake"), unchanged("old.QEB"), holds("out/報告書.DOC", "report"),
                  holds("out/Annecy_été.txt", "lake"), holds("out/日本.TXT", "older")}},
        // As for cp and mv, an existing directory takes the outputs with or
        // without a separator at its end, also through a link; a name that
        // is no directory stays a name.
        Scenario{"ExistingDirectoryWithoutSeparatorTakesTheOutputs",
                 {text("a.txt", "alpha"), directory("safe"), container("c.QEB", "gamma", "C.TXT"), directory("real"),
                  symlink("link", "real"), text("b.txt", "beta")},
                 {{{"-e", "-m", kKey, "-osafe", "a.txt"}},
                  {{"-d", "-m", kKey, "-osafe", "c.QEB"}},
                  {{"-e", "-m", kKey, "-olink", "a.txt", "b.txt"}},
                  {{"-e", "-m", kKey, "-onew", "b.txt"}}},
                 {holds("a.txt", "alpha"), holds("b.txt", "beta"), containerOf("safe/a.QEB", "alpha"),
                  holds("safe/c.txt", "gamma"), unchanged("c.QEB"), isDirectory("safe"), absent("safe.QEB"),
                  absent("safe.OLD"), linkTo("link", "real"), containerOf("real/a.QEB", "alpha"),
                  containerOf("real/b.QEB", "beta"), containerOf("new.QEB", "beta"), absent("link.QEB")}},
        // A colon and a backslash are bytes of a name here: stored, written
        // into -o's directory and restored as they are.
        Scenario{"ColonsAndBackslashesAreBytesOfNames",
                 {text("a:b.txt", "colon"), text("back\\slash.txt", "backslash"), directory("out"),
                  container("c.QEB", "drive", "ABCDEFG"), storedName("c.QEB", "C:X.TXT")},
                 {{{"-e", "-m", kKey, "-oout/", "a:b.txt", "back\\slash.txt"}}, {{"-d", "-m", kKey, "c.QEB"}}},
                 {holds("a:b.txt", "colon"), holds("back\\slash.txt", "backslash"), containerOf("out/a:b.QEB", "colon"),
                  containerOf("out/back\\slash.QEB", "backslash"), unchanged("c.QEB"), holds("C:X.TXT", "drive")}},
        Scenario{"LongNamesAreKeptWhole",
                 {text(kLongName, "long"), text(kDeepDirectory + "report.txt", "deep")},
                 {{{"-e", "-m", kKey, kLongName, kDeepDirectory + "report.txt"}}},
                 {containerOf(kLongName, "long"), absent(std::string(200, 'n') + ".$$$"),
                  holds(kDeepDirectory + "report.txt", "deep"), containerOf(kDeepDirectory + "report.QEB", "deep")}}),
    scenarioName);

// A taken output name is renamed to .OLD, then to .000, and after that the file is passed over
// with exit code 1. In one run a.txt, a.doc, a.c and a.h all aim at a.QEB: the first container
// ends as a.OLD, the second as a.000, the third stays a.QEB, and a.h is kept although -s was
// given. An output that is the input itself, however its path is spelled, goes through a .$$$
// temporary instead and leaves no backup.
INSTANTIATE_TEST_SUITE_P(
    InPlaceAndBackups, Names,
    ::testing::Values(
        Scenario{"QebFileEncryptedInPlaceThroughTemporary",
                 {text("X.QEB", "plain")},
                 {{{"-e", "-m", kKey, "X.QEB"}}},
                 {containerOf("X.QEB", "plain"), absent("X.$$$"), absent("X.OLD")}},
        Scenario{"ContainerDecryptedInPlaceThroughTemporary",
                 {container("X.QEB", "plain", "X.QEB")},
                 {{{"-d", "-m", kKey, "X.QEB"}}},
                 {holds("X.QEB", "plain"), absent("X.$$$"), absent("X.OLD")}},
        // Names that differ only in case are two files on this system: the
        // input is neither set aside nor removed.
        Scenario{"EncryptedNameThatDiffersInCaseIsAnotherFile",
                 {text("x.qeb", "lower")},
                 {{{"-e", "-m", kKey, "x.qeb"}}},
                 {holds("x.qeb", "lower"), containerOf("x.QEB", "lower"), absent("x.$$$")}},
        Scenario{"StoredNameThatDiffersInCaseIsAnotherFile",
                 {container("DOC.qeb", "stored", "DOC.QEB")},
                 {{{"-d", "-m", kKey, "DOC.qeb"}}},
                 {unchanged("DOC.qeb"), holds("DOC.QEB", "stored"), absent("DOC.$$$")}},
        Scenario{"OutputNameThatDiffersInCaseIsAnotherFile",
                 {text("a.txt", "alpha")},
                 {{{"-e", "-m", kKey, "-oA.TXT", "a.txt"}}},
                 {holds("a.txt", "alpha"), containerOf("A.TXT", "alpha"), absent("a.$$$")}},
        // Two earlier versions are kept, each backup told; a third is never
        // replaced: the file is passed over and its source kept.
        Scenario{"BackupsOldThenZeroThenPassedOver",
                 {text("X.QEB", "old"), text("X.txt", "v1")},
                 {{{"-e", "-m", kKey, "X.txt"}, 0, {"qeb: X.QEB: held another file; it is now X.OLD\n"}},
                  {{"-e", "-m", kKey, "X.txt"},
                   0,
                   {"qeb: X.QEB: held another file; it is now X.000\n"},
                   {text("X.txt", "v2")}},
                  {{"-e", "-s", "-m", kKey, "X.txt"},
                   1,
                   {"qeb: X.QEB: is taken, and so are its backup names X.OLD and X.000: nothing was replaced and the "
                    "source is kept; move or delete one of the three and run again; passed over\n"},
                   {text("X.txt", "v3")}}},
                 {holds("X.OLD", "old"), containerOf("X.000", "v1"), containerOf("X.QEB", "v2"), holds("X.txt", "v3")}},
        // Four sources with one container name, each removed once its
        // container is written: the fourth finds every name taken and
        // stays, and no version is lost.
        Scenario{
            "FourSourcesOfOneContainerNameLoseNothing",
            {text("report.txt", "txt"), text("report.md", "md"), text("report.pdf", "pdf"), text("report.doc", "doc")},
            {{{"-e", "-m", "-s", kKey, "--", "report.txt"}},
             {{"-e", "-m", "-s", kKey, "--", "report.md"},
              0,
              {"qeb: report.QEB: held another file; it is now report.OLD\n"}},
             {{"-e", "-m", "-s", kKey, "--", "report.pdf"},
              0,
              {"qeb: report.QEB: held another file; it is now report.000\n"}},
             {{"-e", "-m", "-s", kKey, "--", "report.doc"},
              1,
              {"qeb: report.QEB: is taken, and so are its backup names report.OLD and report.000: nothing was replaced "
               "and the source is kept; move or delete one of the three and run again; passed over\n"}}},
            {containerOf("report.OLD", "txt"), containerOf("report.000", "md"), containerOf("report.QEB", "pdf"),
             holds("report.doc", "doc"), absent("report.txt"), absent("report.md"), absent("report.pdf")}},
        // Decrypting beside the user's own file keeps it, and then the
        // first restored one; the third run replaces nothing and keeps the
        // container although -s asks to remove it.
        Scenario{"DecryptingBesideTheUsersFileLosesNothing",
                 {text("report.txt", "mine"), container("report.QEB", "restored", "report.txt")},
                 {{{"-d", "-m", kKey, "report.QEB"}, 0, {"qeb: report.txt: held another file; it is now report.OLD\n"}},
                  {{"-d", "-m", kKey, "report.QEB"},
                   0,
                   {"qeb: report.txt: held another file; it is now report.000\n"},
                   {text("report.txt", "edited")}},
                  {{"-d", "-m", "-s", kKey, "report.QEB"},
                   1,
                   {"qeb: report.txt: is taken, and so are its backup names report.OLD and report.000: nothing was "
                    "replaced and the source is kept; move or delete one of the three and run again; passed over\n"}}},
                 {holds("report.OLD", "mine"), holds("report.000", "edited"), holds("report.txt", "restored"),
                  unchanged("report.QEB")}},
        // Names given by -o, and a headerless file's output, the same way.
        Scenario{"OutputNamesOfOAndHeaderlessOutputsAreNeverReplaced",
                 {text("a.txt", "alpha"), text("new.QEB", "1"), text("new.OLD", "2"), text("new.000", "3"),
                  headerless("c.QEB", "gamma"), text("c.OUT", "earlier"), directory("d"), text("d/x", "x1"),
                  text("d/x.OLD", "x2"), text("d/x.000", "x3"), container("e.QEB", "eta", "E.TXT")},
                 {{{"-e", "-m", "-s", kKey, "-onew.QEB", "a.txt"},
                   1,
                   {"qeb: new.QEB: is taken, and so are its backup names new.OLD and new.000: nothing was replaced and "
                    "the source is kept; move or delete one of the three and run again; passed over\n"}},
                  {{"-d", "-n-", "-m", kKey, "c.QEB"}, 0, {"qeb: c.OUT: held another file; it is now c.OLD\n"}},
                  {{"-d", "-m", "-s", kKey, "-od/x", "e.QEB"},
                   1,
                   {"qeb: d/x: is taken, and so are its backup names d/x.OLD and d/x.000: nothing was replaced and the "
                    "source is kept; move or delete one of the three and run again; passed over\n"}}},
                 {holds("a.txt", "alpha"), holds("new.QEB", "1"), holds("new.OLD", "2"), holds("new.000", "3"),
                  unchanged("c.QEB"), holds("c.OUT", "gamma"), holds("c.OLD", "earlier"), holds("d/x", "x1"),
                  holds("d/x.OLD", "x2"), holds("d/x.000", "x3"), unchanged("e.QEB")}},
        Scenario{"DotSlashOutputSetsTheInputAside",
                 {text("X.QEB", "plain")},
                 {{{"-e", "-m", kKey, "-o./X.QEB", "X.QEB"}}},
                 {containerOf("X.QEB", "plain"), absent("X.$$$")}},
        Scenario{"RepeatedDirectorySetsTheInputAside",
                 {text("d/X.QEB", "plain"), container("d/Y.QEB", "why", "Y.QEB")},
                 {{{"-e", "-m", kKey, "-od/../d/X.QEB", "d/X.QEB"}}, {{"-d", "-m", kKey, "-od//Y.QEB", "d/Y.QEB"}}},
                 {containerOf("d/X.QEB", "plain"), holds("d/Y.QEB", "why"), absent("d/X.$$$"), absent("d/Y.$$$")}},
        Scenario{"LinkToTheInputAsOutputIsBackedUpAsALinkAndTheInputStays",
                 {text("a.txt", "plain"), symlink("L.QEB", "a.txt"), container("c.QEB", "gamma", "C.TXT"),
                  symlink("OUT", "c.QEB")},
                 {{{"-e", "-m", kKey, "-oL.QEB", "a.txt"}, 0, {"qeb: L.QEB: held another file; it is now L.OLD\n"}},
                  {{"-d", "-m", kKey, "-oOUT", "c.QEB"}, 0, {"qeb: OUT: held another file; it is now OUT.OLD\n"}}},
                 {containerOf("L.QEB", "plain"), linkTo("L.OLD", "a.txt"), holds("a.txt", "plain"), absent("a.$$$"),
                  holds("OUT", "gamma"), linkTo("OUT.OLD", "c.QEB"), unchanged("c.QEB"), absent("c.$$$")}},
        Scenario{"LeftoverTemporaryIsLeftAlone",
                 {text("X.QEB", "plain"), text("X.$$$", "leftover"), container("Y.QEB", "why", "Y.QEB"),
                  text("Y.$$$", "leftover too")},
                 {{{"-e", "-s", "-m", kKey, "X.QEB"}, 1, {"X.QEB: cannot be moved aside"}},
                  {{"-d", "-s1", "-m", kKey, "Y.QEB"}, 1, {"Y.QEB: cannot be moved aside"}}},
                 {holds("X.QEB", "plain"), holds("X.$$$", "leftover"), unchanged("Y.QEB"),
                  holds("Y.$$$", "leftover too"), absent("X.OLD"), absent("Y.OLD")}},
        Scenario{"InputThatLinksToItsOwnOutputIsPassedOver",
                 {text("out.QEB", "data"), symlink("in.txt", "out.QEB")},
                 {{{"-e", "-m", kKey, "-oout.QEB", "in.txt"}, 1, {"in.txt: cannot be moved"}}},
                 {holds("out.QEB", "data"), linkTo("in.txt", "out.QEB"), absent("out.OLD"), absent("in.$$$")}},
        Scenario{"InputThatLinksToItsOwnOutputWithBackupsTaken",
                 {text("out.QEB", "data"), symlink("in.txt", "out.QEB"), text("out.OLD", "1"), text("out.000", "2")},
                 {{{"-e", "-m", kKey, "-oout.QEB", "in.txt"}, 1, {"in.txt: cannot be moved"}},
                  {{"-d", "-n-", "-m", kKey, "-oout.QEB", "in.txt"}, 1, {"in.txt: cannot be moved"}}},
                 {holds("out.QEB", "data"), linkTo("in.txt", "out.QEB"), holds("out.OLD", "1"), holds("out.000", "2")}},
        // A link at the output name is a version like any other: backed up
        // as itself, or, with both backup names taken, left as it is.
        Scenario{
            "LinkAtTheOutputIsNeverWrittenThrough",
            {text("precious.doc", "precious"), text("a.txt", "alpha"), text("a.OLD", "1"), text("a.000", "2"),
             symlink("a.QEB", "precious.doc"), headerless("c.QEB", "gamma"), hardLink("c.OUT", "precious.doc")},
            {{{"-e", "-m", kKey, "a.txt"},
              1,
              {"qeb: a.QEB: is taken, and so are its backup names a.OLD and a.000: nothing was replaced and the source "
               "is kept; move or delete one of the three and run again; passed over\n"}},
             {{"-d", "-n-", "-m", kKey, "c.QEB"}, 0, {"qeb: c.OUT: held another file; it is now c.OLD\n"}}},
            {holds("precious.doc", "precious"), holds("a.txt", "alpha"), holds("a.OLD", "1"), holds("a.000", "2"),
             linkTo("a.QEB", "precious.doc"), unchanged("c.QEB"), holds("c.OUT", "gamma"), holds("c.OLD", "precious")}},
        Scenario{"CollidingOutputsOfOneRunAreNeverReplaced",
                 {text("a.txt", "txt"), text("a.doc", "doc"), text("a.c", "c"), text("a.h", "h"),
                  headerless("x.one", "1"), headerless("x.two", "2")},
                 {{{"-e", "-s", "-m", kKey, "a.txt", "a.doc", "a.c", "a.h"},
                   1,
                   {"a.QEB: held another file; it is now a.OLD", "a.QEB: held another file; it is now a.000",
                    "a.QEB: is taken, and so are its backup names a.OLD and a.000"}},
                  {{"-d", "-n-", "-s", "-m", kKey, "x.one", "x.two"},
                   1,
                   {"x.one: is kept", "x.OUT: held another file; it is now x.OLD", "x.two: is kept"}}},
                 {containerOf("a.OLD", "txt"), containerOf("a.000", "doc"), containerOf("a.QEB", "c"),
                  holds("a.h", "h"), absent("a.txt"), absent("a.doc"), absent("a.c"), holds("x.OLD", "1"),
                  holds("x.OUT", "2"), unchanged("x.two"), unchanged("x.one")}},
        Scenario{
            "BackupNamesThatAreInputsOfTheRun",
            {text("x.QEB", "old"), text("x.txt", "text"), text("x.OLD", "input")},
            {{{"-e", "-m", kKey, "x.txt", "x.OLD"},
              1,
              {"x.QEB: held another file; it is now x.000",
               "x.QEB: is taken, and so are its backup names x.OLD and x.000"}}},
            {holds("x.txt", "text"), holds("x.OLD", "input"), holds("x.000", "old"), containerOf("x.QEB", "text")}}),
    scenarioName);

// Twice the 30000 limit used below, so an output of this text starts but cannot be finished, both
// as a container and as restored plain text. The limit of 10 fails earlier and gives the other
// message, that the output cannot be created.
const std::string kBig(60000, 'b');

// The exit codes tell the failures apart: 1 for a file passed over, 2 for an output that cannot be
// created, 3 for a failed write and 6 for a key that does not match. Each failing command also
// asks with -s or -s1 for the source to go, so finding the source unchanged shows that removal
// waits for success. After a failed in-place run the input must be back under its own name, with
// no .$$$ left.
INSTANTIATE_TEST_SUITE_P(
    SourcesAndFailures, Names,
    ::testing::Values(
        Scenario{"SourcesGoOnlyAfterSuccess",
                 {text("a.txt", "alpha"), text("b.txt", "beta"), container("c.QEB", "gamma", "C.TXT"),
                  container("X.QEB", "in place", "X.QEB")},
                 {{{"-e", "-s", "-m", kKey, "a.txt"}},
                  {{"-e", "-s1", "-m", kKey, "b.txt"}},
                  {{"-d", "-s", "-m", kKey, "c.QEB", "X.QEB"}}},
                 {containerOf("a.QEB", "alpha"), containerOf("b.QEB", "beta"), holds("c.txt", "gamma"),
                  holds("X.QEB", "in place"), absent("a.txt"), absent("b.txt"), absent("c.QEB"), absent("X.$$$")}},
        Scenario{"FailedFilesKeepTheirSources",
                 {container("c.QEB", "gamma", "C.TXT"), text("n.QEB", "not a container"), text("a.txt", "alpha"),
                  directory("d")},
                 {{{"-d", "-s1", "-m", "-kwrong", "c.QEB"}, 6, {"c.QEB: the key does not match"}},
                  {{"-d", "-s", "-m", kKey, "n.QEB"}, 1, {"n.QEB: is not a container"}},
                  {{"-e", "-s", "-m", kKey, "-onodir/", "a.txt"}, 2, {"nodir/a.QEB: cannot be created"}},
                  {{"-e", "-s", "-m", kKey, "d"}, 1, {"d: cannot be read (Is a directory); passed over"}}},
                 {unchanged("c.QEB"), unchanged("n.QEB"), holds("a.txt", "alpha"), isDirectory("d"), absent("C.TXT"),
                  absent("nodir"), absent("d.QEB")}},
        Scenario{"InputThatCannotBeOpenedLeavesNoHeaderOnlyContainer",
                 {socketAt("s.txt"), socketAt("S.QEB")},
                 {{{"-e", "-s", "-m", kKey, "s.txt", "S.QEB"}, 1, {"s.txt: cannot be read", "S.QEB: cannot be read"}}},
                 {isSocket("s.txt"), isSocket("S.QEB"), absent("s.QEB"), absent("S.$$$")}},
        Scenario{"WriteFailureLeavesNoOutputAndGivesTheInputItsNameBack",
                 {text("big.bin", kBig), text("X.QEB", kBig), container("Y.QEB", kBig, "Y.QEB")},
                 {{{"-e", "-s", "-m", kKey, "big.bin"}, 3, {"big.QEB: writing failed"}, {}, 30000},
                  {{"-e", "-s", "-m", kKey, "X.QEB"}, 3, {"X.QEB: writing failed"}, {}, 30000},
                  {{"-d", "-s", "-m", kKey, "Y.QEB"}, 3, {"Y.QEB: writing failed"}, {}, 30000},
                  {{"-e", "-s", "-m", kKey, "X.QEB"}, 2, {"X.QEB: cannot be created"}, {}, 10}},
                 {unchanged("big.bin"), unchanged("X.QEB"), unchanged("Y.QEB"), absent("big.QEB"), absent("X.$$$"),
                  absent("Y.$$$")}}),
    scenarioName);

// Adapts a run to the form the shared long-name checks call: a directory and arguments in, the
// exit code and standard error out. Standard output is dropped.
QebOutcome qebIn(const TempDir& dir, std::vector<std::string> args) {
  const RunResult r = runQeb(dir.path().string(), std::move(args));
  return {r.exitCode, r.err};
}

// The shared cases are copied before two more are added, so the list that other users of the
// header see stays as it is.
TEST(LongNames, ComeBackThroughTheContainersName) {
  std::vector<LongNameCase> cases = kLongNameCases;
  // A colon and a backslash are bytes of a name here.
  cases.push_back({"a:b.txt", "A:B.TXT", "a:b.txt"});
  // The second name shows the shortening: the backslash counts as one of the eight characters kept
  // of the ten in back\slash, and the result is in capitals. The name expected back is the full
  // one again.
  cases.push_back({"back\\slash.txt", "BACK\\SLA.TXT", "back\\slash.txt"});
  expectLongNamesBothWays(cases, "-oout/", qebIn);
}

TEST(LongNames, RenamedContainersGiveTheStoredName) { expectRenamedContainersGiveTheStoredName(qebIn); }

// Wiping: the size line, then whole records of 00 FF, seen through a handle
// on the source that the test keeps open (a second name would make -s1
// refuse the wipe).
TEST(Wipe, OverwritesTheSourceInWholeRecordsBeforeDeletingIt) {
  // The wiped length is the size rounded up to whole records of 512 bytes: 100 gives 512, 700
  // gives 1024, 1024 stays 1024, and an empty file has nothing to overwrite.
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t wiped;
  };
  for (const Case& c :
       {Case{"f100.bin", 100, 512}, Case{"f1024.bin", 1024, 1024}, Case{"empty.bin", 0, 0}, Case{"X.QEB", 700, 1024}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes data = randomBytes(c.size, c.size);
    writeFile(dir / c.name, data);
    // Opened before the run, because a deleted file stays readable through a descriptor that is
    // already open. O_CLOEXEC keeps the qeb process from inheriting it.
    const int keptFd = ::open((dir / c.name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(keptFd, 0);
    RunResult r = runQeb(dir.path().string(), {"-e", "-s1", "-m", kKey, c.name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The line reports the true size, not the rounded one: 100 and not 512. With -m it is the
    // whole of standard output.
    EXPECT_EQ(r.out, "in_file_size = " + std::to_string(c.size) + "\n");
    // One byte more than expected is asked for, so a wipe that runs too far is seen. For f100.bin
    // the read asks for 513 bytes and must get 512.
    Bytes kept(c.wiped + 1);
    const ssize_t got = ::pread(keptFd, kept.data(), kept.size(), 0);
    ::close(keptFd);
    // A failed read returns -1, which becomes an empty buffer here instead of an enormous size.
    kept.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    EXPECT_EQ(kept.size(), c.wiped);
    for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], i % 2 == 0 ? 0x00 : 0xFF) << "at " << i;
    // f100.bin gives f100.QEB, while X.QEB maps to itself. That last case wipes a source that was
    // moved aside first, and the descriptor follows the file through the renaming.
    const std::string container = fs::path(c.name).replace_extension(".QEB").string();
    std::string plain = decrypted(dir / container);
    EXPECT_EQ(Bytes(plain.begin(), plain.end()), data);
    // For X.QEB the source's name now belongs to the container, so its absence cannot be demanded.
    if (container != c.name) {
      EXPECT_FALSE(somethingAt(dir / c.name));
    }
    EXPECT_FALSE(somethingAt(dir / fs::path(c.name).replace_extension(".$$$")));
  }
}

// Each wiped file's size is a line of its own, quiet or verbose, however
// many files the run wipes.
TEST(Wipe, EverySizeLineEndsWithALineEnd) {
  // The sizes differ within a case, so each expected line is distinct and can be matched to its
  // own file.
  struct Case {
    const char* name;
    bool quiet;
    std::vector<std::size_t> sizes;
  };
  for (const Case& c : {Case{"QuietOneFile", true, {292}}, Case{"QuietThreeFiles", true, {292, 692, 1092}},
                        Case{"VerboseThreeFiles", false, {292, 692, 1092}}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args{"-e", "-s1", kKey};
    // -m is the one difference between the quiet and the verbose cases, so both check the same
    // size lines.
    if (c.quiet) args.push_back("-m");
    std::vector<std::string> lines;
    for (std::size_t size : c.sizes) {
      const std::string name = "f" + std::to_string(size) + ".bin";
      writeFile(dir / name, randomBytes(size, size));
      args.push_back(name);
      // Collected in the order of the arguments, which is also the order in which the lines must
      // appear in the output.
      lines.push_back("in_file_size = " + std::to_string(size) + "\n");
    }
    RunResult r = runQeb(dir.path().string(), args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.quiet) {
      // In a quiet run the size lines are the entire output, so an exact comparison covers their
      // order, their line ends and the absence of anything between them.
      std::string all;
      for (const std::string& line : lines) all += line;
      EXPECT_EQ(r.out, all);
      continue;
    }
    // Verbose: each file's listing, then its size line, which its own line
    // end closes, never an empty line after it.
    std::size_t from = 0;
    for (const std::string& line : lines) {
      // The search starts behind the previous size line, so the lines must follow the order of the
      // files.
      const std::size_t at = r.out.find(line, from);
      ASSERT_NE(at, std::string::npos) << line << r.out;
      // The size line must start a line: either it opens the output or a line end stands right
      // before it. A listing that left its line open would fail here.
      ASSERT_TRUE(at == 0 || r.out[at - 1] == '\n') << r.out;
      from = at + line.size();
      // Taking at most one character as a string is valid at the very end too, where it gives an
      // empty string and the check passes.
      EXPECT_NE(r.out.substr(from, 1), "\n") << r.out;
    }
    // After the last file nothing may follow its size line, neither a summary nor an empty line.
    EXPECT_EQ(from, r.out.size()) << r.out;
  }
}

TEST(Wipe, VerboseRunEndsTheSizeLineWithTheFilesLineEnd) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  RunResult r = runQeb(dir.path().string(), {"-e", "-s1", kKey, "a.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string line = "in_file_size = 5\n";
  // Guards the subtraction in the next check: with an output shorter than the line the unsigned
  // difference would wrap and substr would throw.
  ASSERT_GE(r.out.size(), line.size());
  EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
}

// Time stamps. The times are odd seconds far in the past, so that neither
// the clock of the run nor a two-second rounding can produce them.
constexpr std::time_t kPlainTime = 1000000007;
// Different from the plain file's time, so the headerless test can tell which of the two files a
// restored time came from.
constexpr std::time_t kCipherTime = 1100000003;

// Sets access and modification time alike, with zero nanoseconds, which is why the first test
// below can demand exactly zero after a restore.
void setTime(const fs::path& path, std::time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Returns the full time and not just the seconds, so that a stray fraction can be detected. If the
// status cannot be read, the failure is recorded and the zeroed time of the structure is returned.
struct timespec modified(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

TEST(TimeStamps, DecryptedFileGetsTheStoredTimeExactly) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  setTime(dir / "a.txt", kPlainTime);
  // -s removes a.txt, so the later decryption finds the name free, and the a.txt read afterwards
  // can only be the restored one.
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-s", "-m", kKey, "a.txt"}).exitCode, 0);
  EXPECT_NE(modified(dir / "a.QEB").tv_sec, kPlainTime) << "an encryption keeps its own time";
  // The copy has the same bytes under a name that no longer matches the stored one. Decrypting
  // a.QEB therefore gives a.txt, and decrypting b.QEB gives A.TXT.
  fs::copy_file(dir / "a.QEB", dir / "b.QEB");
  // qeb does not create the directory named by -o; the nodir/ scenario above ends with exit code 2
  // for that reason.
  fs::create_directory(dir / "t");

  // The container's flag decides; -t at decryption changes nothing.
  for (auto args : {std::vector<std::string>{"-d", "-m", kKey, "a.QEB"},
                    std::vector<std::string>{"-d", "-t", "-m", kKey, "-ot/", "b.QEB"}}) {
    RunResult r = runQeb(dir.path().string(), args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  // b.QEB is a renamed container: its stored name.
  for (const char* out : {"a.txt", "t/A.TXT"}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(readText(dir / out), "alpha");
    struct timespec t = modified(dir / out);
    // Both runs must give the stored second itself. A time kept in steps of two seconds would come
    // back even, as 1000000006 or 1000000008.
    EXPECT_EQ(t.tv_sec, kPlainTime);
    EXPECT_EQ(t.tv_nsec, 0);
  }
}

TEST(TimeStamps, ContainerWithoutTheFlagLeavesTheTimeOfDecryption) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  setTime(dir / "a.txt", kPlainTime);
  // Here -t is given at encryption, which leaves the container without the flag to restore the
  // time. As above, -s frees the name for the decrypted file.
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-t", "-s", "-m", kKey, "a.txt"}).exitCode, 0);
  // Taken before the decryption, so a file stamped by that run cannot be older than this, apart
  // from the second allowed below.
  const std::time_t start = std::time(nullptr);
  // -t+ asks for the time at decryption, yet the container has no flag for it. The old time of the
  // plain file would lie far below the bound checked at the end.
  RunResult r = runQeb(dir.path().string(), {"-d", "-t+", "-m", kKey, "a.QEB"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir / "a.txt"), "alpha");
  // The file system's clock may lag the library's by less than a second.
  EXPECT_GE(modified(dir / "a.txt").tv_sec, start - 1);
}

// Without a header there is no stored time to restore, so -t+ falls back on the time of the
// encrypted file, and leaving the option out gives the time of the run.
TEST(TimeStamps, HeaderlessDecryptionTakesTheCiphertextsTimeOnlyWithTPlus) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  setTime(dir / "a.txt", kPlainTime);
  ASSERT_EQ(runQeb(dir.path().string(), {"-e", "-n-", "-m", kKey, "a.txt"}).exitCode, 0);
  // Set after the encryption, because writing the file would have replaced it.
  setTime(dir / "a.QEB", kCipherTime);
  // Both decryptions produce a.OUT. In one directory the second run would rename the first output
  // to a.OLD, so each gets a directory of its own.
  fs::create_directory(dir / "plus");
  fs::create_directory(dir / "minus");
  const std::time_t start = std::time(nullptr);
  EXPECT_EQ(runQeb(dir.path().string(), {"-d", "-n-", "-t+", "-m", kKey, "-oplus/", "a.QEB"}).exitCode, 0);
  EXPECT_EQ(runQeb(dir.path().string(), {"-d", "-n-", "-m", kKey, "-ominus/", "a.QEB"}).exitCode, 0);
  EXPECT_EQ(readText(dir / "plus/a.OUT"), "alpha");
  EXPECT_EQ(readText(dir / "minus/a.OUT"), "alpha");
  // Getting this time and not the plain file's shows that the encrypted file was the source, as
  // the two constants differ.
  EXPECT_EQ(modified(dir / "plus/a.OUT").tv_sec, kCipherTime);
  EXPECT_GE(modified(dir / "minus/a.OUT").tv_sec, start - 1) << "-n- alone restores no time";
}

}  // namespace
}  // namespace qeb::test
