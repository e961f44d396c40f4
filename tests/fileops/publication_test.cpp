// An output's way from its preparation to its publication, and its
// source's disposal through the waiting group, as the driver calls them;
// each failure with the system's reason it came with.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fileops/publication.hpp"
#include "platform/error_text.hpp"
#include "support/files.hpp"
#include "support/reasons.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::fileExists;
using test::readText;
using test::TempDir;
using test::writeText;

// The input opened as the driver opens it: through its directory, once.
void openSource(Source& source, const std::string& path) {
  source.path = path;
  source.directory = Directory::holding(path, source.name);
  ASSERT_TRUE(source.directory.isOpen());
  source.in = source.directory.openToRead(source.name, true);
  ASSERT_TRUE(source.in.isOpen());
  ASSERT_TRUE(source.in.status(source.read));
}

void write(Output& output, const std::string& text) {
  const Bytes bytes(text.begin(), text.end());
  ASSERT_EQ(output.file().write(bytes), bytes.size());
}

std::size_t entries(const TempDir& dir) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++count;
  return count;
}

enum class AtOutput { nothing, file, directory, theInput };

struct PrepareCase {
  const char* what;
  AtOutput at;
  bool backUp;
  PrepareResult result;
  FormerOutput former;
  InputName under;
};

void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.what; }

class PrepareOutput : public ::testing::TestWithParam<PrepareCase> {};

// Whatever is prepared, the output name keeps what it held until the
// publication, and a discard leaves the directory as it was.
TEST_P(PrepareOutput, MakesRoomWithoutTouchingTheName) {
  const PrepareCase c = GetParam();
  TempDir dir;
  writeText(dir / "plain", "source");
  if (c.at == AtOutput::file) writeText(dir / "out", "earlier");
  if (c.at == AtOutput::directory) fs::create_directory(dir.path() / "out");
  const std::size_t before = entries(dir);
  Source source;
  openSource(source, dir / "plain");
  Output output;
  output.path = c.at == AtOutput::theInput ? dir / "plain" : dir / "out";
  Publications run;
  const Prepared prepared = prepareOutput(source, output, c.backUp, FileIdentity(), run);
  EXPECT_EQ(prepared.result, c.result);
  EXPECT_EQ(source.under, c.under);
  if (c.result == PrepareResult::ready) {
    EXPECT_EQ(output.place, OutputPlace::newFile);
    EXPECT_EQ(output.former, c.former);
    write(output, "new");
  }
  if (c.at == AtOutput::file) {
    EXPECT_EQ(readText(dir / "out"), "earlier");
  }
  // The input out of its output's way, under its temporary name.
  EXPECT_EQ(fileExists(dir / "plain"), c.under == InputName::own);
  discardOutput(source, output);
  EXPECT_EQ(source.under, InputName::own);
  EXPECT_EQ(readText(dir / "plain"), "source");
  EXPECT_EQ(entries(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrepareOutput,
    ::testing::Values(PrepareCase{"free name", AtOutput::nothing, true, PrepareResult::ready, FormerOutput::nothing,
                                  InputName::own},
                      PrepareCase{"file backed up", AtOutput::file, true, PrepareResult::ready, FormerOutput::backedUp,
                                  InputName::own},
                      PrepareCase{"file replaced", AtOutput::file, false, PrepareResult::ready, FormerOutput::replaced,
                                  InputName::own},
                      PrepareCase{"directory", AtOutput::directory, true, PrepareResult::isDirectory,
                                  FormerOutput::nothing, InputName::own},
                      PrepareCase{"the input's own name", AtOutput::theInput, true, PrepareResult::ready,
                                  FormerOutput::nothing, InputName::setAside}));

// The backup keeps the earlier file, and neither it nor the new output may
// be replaced by a later file of the same run.
TEST(PublishOutput, BacksUpThenGuardsBothNamesForTheRun) {
  TempDir dir;
  writeText(dir / "plain", "source");
  writeText(dir / "out", "earlier");
  Publications run;
  {
    Source source;
    openSource(source, dir / "plain");
    Output output;
    output.path = dir / "out";
    ASSERT_EQ(prepareOutput(source, output, true, FileIdentity(), run).result, PrepareResult::ready);
    write(output, "new");
    const Published published = publishOutput(source, output, std::nullopt, Disposal::keep, run);
    EXPECT_EQ(published.result, PublicationResult::done);
    EXPECT_FALSE(published.accessNotTaken);
    EXPECT_FALSE(published.backupNotRestored);
  }
  EXPECT_EQ(readText(dir / "out"), "new");
  EXPECT_EQ(readText(dir / "out.OLD"), "earlier");
  for (const char* name : {"out", "out.OLD"}) {
    SCOPED_TRACE(name);
    Source source;
    openSource(source, dir / "plain");
    Output output;
    output.path = dir / name;
    EXPECT_EQ(prepareOutput(source, output, false, FileIdentity(), run).result, PrepareResult::replacesRunOutput);
    discardOutput(source, output);
  }
}

// No version is replaced when a backup is asked for: with both backup
// names taken the output is refused before anything is made, and when they
// are taken between the preparation and the publication the new file is
// not published. A backup made is named in the result.
TEST(PublishOutput, NeverReplacesAFileWhoseBackupNamesAreTaken) {
  TempDir dir;
  writeText(dir / "plain", "source");
  writeText(dir / "out", "earlier");
  writeText(dir / "out.OLD", "older");
  writeText(dir / "out.000", "oldest");
  Publications run;
  {
    Source source;
    openSource(source, dir / "plain");
    Output output;
    output.path = dir / "out";
    EXPECT_EQ(prepareOutput(source, output, true, FileIdentity(), run).result, PrepareResult::allNamesTaken);
    discardOutput(source, output);
  }
  EXPECT_EQ(entries(dir), 4u);
  fs::remove(dir.path() / "out.000");
  {
    Source source;
    openSource(source, dir / "plain");
    Output output;
    output.path = dir / "out";
    ASSERT_EQ(prepareOutput(source, output, true, FileIdentity(), run).result, PrepareResult::ready);
    write(output, "new");
    writeText(dir / "out.000", "taken meanwhile");
    EXPECT_EQ(publishOutput(source, output, std::nullopt, Disposal::keep, run).result,
              PublicationResult::allNamesTaken);
    discardOutput(source, output);
  }
  EXPECT_EQ(readText(dir / "out"), "earlier");
  EXPECT_EQ(readText(dir / "out.OLD"), "older");
  EXPECT_EQ(readText(dir / "out.000"), "taken meanwhile");
  EXPECT_EQ(entries(dir), 4u);
  fs::remove(dir.path() / "out.OLD");
  {
    Source source;
    openSource(source, dir / "plain");
    Output output;
    output.path = dir / "out";
    ASSERT_EQ(prepareOutput(source, output, true, FileIdentity(), run).result, PrepareResult::ready);
    write(output, "new");
    const Published published = publishOutput(source, output, std::nullopt, Disposal::keep, run);
    EXPECT_EQ(published.result, PublicationResult::done);
    EXPECT_EQ(published.backedUpAs, std::optional<std::string>("out.OLD"));
  }
  EXPECT_EQ(readText(dir / "out"), "new");
  EXPECT_EQ(readText(dir / "out.OLD"), "earlier");
}

// The reason of a failure is the system's own, carried with the result.
TEST(PrepareOutput, CarriesTheReasonOfADirectoryThatCannotBeHad) {
  TempDir dir;
  writeText(dir / "plain", "source");
  Source source;
  openSource(source, dir / "plain");
  Output output;
  output.path = dir / "missing/out";
  Publications run;
  const Prepared prepared = prepareOutput(source, output, true, FileIdentity(), run);
  EXPECT_EQ(prepared.result, PrepareResult::directoryUnusable);
  EXPECT_EQ(errorText(prepared.error), test::missingPathReason());
}

TEST(DirectoryOpens, FillTheOpenError) {
  TempDir dir;
  std::string name;
  const Directory missing = Directory::holding(dir / "missing/x", name);
  EXPECT_FALSE(missing.isOpen());
  EXPECT_EQ(errorText(missing.openError()), test::missingPathReason());
  const Directory here = Directory::holding(dir / "x", name);
  ASSERT_TRUE(here.isOpen());
  EXPECT_EQ(here.openError(), 0);
  EXPECT_EQ(errorText(here.openToRead("x", true).openError()), test::missingFileReason());
  EXPECT_EQ(errorText(here.openToWriteInPlace("x").openError()), test::missingFileReason());
  bool link = false;
  EXPECT_EQ(errorText(here.openToOverwrite("x", link).openError()), test::missingFileReason());
  EXPECT_FALSE(here.remove("x"));
  EXPECT_EQ(errorText(here.error()), test::missingFileReason());
}

struct GroupCase {
  const char* what;
  bool sourceChangedMeanwhile;
  DisposeResult disposed;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.what; }

class SourceGroupDisposal : public ::testing::TestWithParam<GroupCase> {};

// A source waits in the group with its published output and goes only at
// the group's flush, and only as it was read.
TEST_P(SourceGroupDisposal, RemovesTheSourceOnlyAtTheFlush) {
  const GroupCase c = GetParam();
  TempDir dir;
  writeText(dir / "plain", "source");
  Publications run;
  Source source;
  openSource(source, dir / "plain");
  Output output;
  output.path = dir / "out";
  ASSERT_EQ(prepareOutput(source, output, true, FileIdentity(), run).result, PrepareResult::ready);
  write(output, "new");
  ASSERT_EQ(publishOutput(source, output, std::nullopt, Disposal::remove, run).result, PublicationResult::done);
  const Joined joined = joinGroup(source, output, Disposal::remove, run.waiting);
  ASSERT_EQ(joined.result, DisposeResult::done);
  EXPECT_FALSE(groupIsDue(run.waiting, source));
  EXPECT_TRUE(fileExists(dir / "plain"));
  if (c.sourceChangedMeanwhile) writeText(dir / "plain", "changed!");
  const std::vector<GroupOutcome> outcomes = flushGroup(run.waiting);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].outputNotFlushed);
  EXPECT_EQ(outcomes[0].disposed, c.disposed);
  EXPECT_EQ(outcomes[0].inputPath, dir / "plain");
  // Where a removed name goes only with the file's last handle, the one
  // the file was read through is closed first, as the run's is.
  source.in.close();
  EXPECT_EQ(fileExists(dir / "plain"), c.sourceChangedMeanwhile);
  EXPECT_EQ(readText(dir / "out"), "new");
  EXPECT_TRUE(run.waiting.files.empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceGroupDisposal,
                         ::testing::Values(GroupCase{"as read", false, DisposeResult::done},
                                           GroupCase{"changed meanwhile", true, DisposeResult::changed}));

}  // namespace
}  // namespace qeb
