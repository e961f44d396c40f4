#include "driver/mode_steps.hpp"

#include <optional>
#include <string>

#include "container/file_plan.hpp"
#include "container/header.hpp"
#include "container/listing.hpp"
#include "container/restored_name.hpp"
#include "driver/messages.hpp"
#include "driver/options.hpp"
#include "driver/output_names.hpp"
#include "driver/publication_steps.hpp"
#include "driver/standard_input.hpp"
#include "fileops/output_paths.hpp"
#include "fileops/pass.hpp"
#include "fileops/publication.hpp"
#include "fileops/spool.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/directory.hpp"
#include "platform/error_text.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/paths.hpp"
#include "platform/places.hpp"

namespace qeb {

namespace {

// The confirmation a header with unknown flags needs: only y or Y goes on.
// Only a person at the terminal can give it. Without one the file is
// passed over, and nothing is read from standard input: it may be the very
// container, whose next byte would be taken as the answer. Asked and
// answered on that terminal, like the key.
Step confirmUnknownFlags(const Run& run, const std::string& path) {
  // The question comes in its place among the files' texts.
  if (run.awaitTurn && !run.awaitTurn()) return endRun(kExitDone);
  KeystrokeReader keys;
  if (!keys.onTerminal()) return passOver(run, kSlotUnknownFlagsUnasked, path);
  keys.show(noticeLine(run.messages, kSlotConfirmQuestion, path));
  keys.show(run.messages.slots[kSlotConfirmAnswer]);
  const KeyCode answer = keys.readKey();
  keys.show("\n");
  if (answer.status == InputStatus::ok && (answer.code == 'y' || answer.code == 'Y')) return kProceed;
  return endRun(kExitPassedOver);
}

// '-': standard input as it is, a pipe, a terminal or the file it was
// redirected from. It has no directory here and no name of its own: it is
// never set aside and never disposed of.
bool openStandardInput(Source& input, std::string& reason) {
  input.directory = Directory();
  input.name.clear();
  input.origin = InputOrigin::standardInput;
  input.in = File::standardInput();
  const int error = !input.in.isOpen()            ? input.in.openError()
                    : input.in.status(input.read) ? 0
                                                  : input.in.statusError();
  if (!input.in.isOpen() || error != 0) {
    reason = reasonOf(error);
    input.in = File();
    return false;
  }
  return true;
}

// Opens the input once, through its directory held open; the header, the
// stored name and the body are all read through this one handle, and the
// set-aside and the disposal name it in that directory. Without
// waitForWriter a FIFO without a writer does not hold up the run.
// A directory opens too, but is no file to read. `reason` gets the system's
// words for a file that cannot be had.
bool openInput(const Run& run, FileState& f, bool waitForWriter, std::string& reason) {
  Source& input = f.input;
  if (input.path == kStandardInputWord) return openStandardInput(input, reason);
  input.directory = Directory::holdingAgain(input.path, input.name, input.directory);
  int error = input.directory.openError();
  if (input.directory.isOpen()) {
    // A file of a walked tree that has become a FIFO never holds up the run.
    input.in = input.directory.openToRead(input.name, waitForWriter && !f.treePlace);
    error = input.in.openError();
    if (input.in.isOpen()) error = input.in.status(input.read) ? 0 : input.in.statusError();
  }
  if (!input.in.isOpen() || error != 0) {
    reason = reasonOf(error);
    input.in = File();
    return false;
  }
  // A file of a walked tree is taken only as the regular file it was
  // listed as: one replaced by a link or a special file since is not.
  FileStatus name;
  if (f.treePlace && (!input.read.regular || !input.directory.linkStatus(input.name, name) || !name.regular ||
                      !(name.identity == input.read.identity))) {
    reason = "it is no longer the regular file the tree listed";
    input.in = File();
    return false;
  }
  if (input.read.directory) {
    reason = isDirectoryText();
    input.in = File();
    return false;
  }
  input.origin = originOf(input, input.read, run.standardInput);
  return true;
}

// Opens the input and reads its header and stored name; a file that cannot
// be opened or is no container is reported and passed over. Decryption
// alone retries a name without extension with ".QEB" added.
Step readContainerHeader(const Run& run, FileState& f, bool retryWithExtension, ContainerHeader& header,
                         std::string& storedName) {
  std::string reason;
  bool opened = openInput(run, f, true, reason);
  if (!opened && retryWithExtension && f.input.path != kStandardInputWord &&
      splitPath(f.input.path).extension.empty()) {
    const std::string asGiven = f.input.path;
    f.input.path += kContainerExtension;
    std::string retryReason;
    opened = openInput(run, f, true, retryReason);
    // The name as given is reported unless the retry found a file.
    if (!opened && !identityOf(f.input.path).known()) f.input.path = asGiven;
    else reason = retryReason;
  }
  if (!opened) {
    showMessage(run.messages, kMsgCannotRead, f.input.path, reason);
    return kNextFile;
  }
  if (readHeader(f.input.in, header, storedName) != ReadHeaderResult::ok) {
    showMessage(run.messages, kMsgNotContainer, f.input.path);
    return kNextFile;
  }
  return kProceed;
}

}  // namespace

Step encryptSteps(Run& run, FileState& f) {
  const Options& s = run.options;
  std::string reason;
  if (!openInput(run, f, true, reason)) {
    showMessage(run.messages, kMsgCannotRead, f.input.path, reason);
    return kNextFile;
  }
  f.output.path = outputPathFor(run, f, OutputKind::encrypted, {});
  // A pipe or a device tells its size only by ending: the header goes in
  // with the size and time of that end, its room kept until then (or,
  // into an output written once from its start, the body held back).
  FileStatus basis = f.input.read;
  std::string namePath = f.input.path;
  if (!lendsItsDirectory(f.input)) namePath = storedNameSourceOf(run, f);
  if (sizeUnknown(run, f)) {
    basis.size = 0;
    basis.modified = calendarSeconds();
  }
  BuildNotes notes;
  if (planEncryption(s, run.key, basis, namePath, f.plan, notes) == PlanResult::tooLarge)
    return passOver(run, kSlotTooLargeForHeader, f.input.path);
  if (notes.timeClamped)
    showNotice(run.messages, kSlotTimeClamped, f.input.path,
               f.plan.fileTime == 0 ? "1970-01-01 00:00:00 UTC" : "2106-02-07 06:28:15 UTC");
  if (Step step = prepareOutputStep(run, f); step.kind != Step::proceed) return step;
  // Standard output's own file, at its end, is written as a new file is:
  // the header completed where it began.
  const bool writtenOnce = f.output.writtenInPlace() && !startStandardOutputHere(f.output);
  if (!f.plan.container) return kProceed;
  if (sizeUnknown(run, f) && writtenOnce) {
    f.spool.emplace(scratchDirectory());
    return kProceed;
  }
  // A new file takes the header with the body's first transfer: one write
  // for a small file, its check record in it. Where the file's listing and
  // progress are shown, the header goes ahead of them, so that an output
  // that cannot take it is told before anything of the file is shown.
  if (f.output.place == OutputPlace::newFile && !s.verbose) {
    f.headerWithBody = true;
    return kProceed;
  }
  // A stream cannot take the check record back at its start: the input
  // is read once before the pass for it.
  if (writtenOnce) {
    std::uint32_t crc = 0;
    int error = 0;
    if (!crcOfWholeInput(f.input.in, run.transferBuffers, crc, error)) {
      showMessage(run.messages, kMsgCannotRead, f.input.path, reasonOf(error));
      return kNextFile;
    }
    f.crcAhead = crc;
    putCheckRecord(f.plan.header, checkRecordFor(f.plan, run.key.key, crc));
  }
  if (writeHeader(f.output.file(), f.plan.shownName, f.plan.header) != 0)
    return endRunFor(run, f, kMsgCannotCreate, f.output.path, reasonOf(f.output.file().writeError()));
  return kProceed;
}

Step decryptSteps(Run& run, FileState& f) {
  const Options& s = run.options;
  if (!s.container) {
    std::string reason;
    if (!openInput(run, f, true, reason)) {
      showMessage(run.messages, kMsgCannotRead, f.input.path, reason);
      return kNextFile;
    }
    statPlainFile(s, f.input.read, f.plan);
    f.output.path = outputPathFor(run, f, OutputKind::headerlessPlain, {});
    return prepareOutputStep(run, f);
  }

  ContainerHeader header;
  std::string storedName;
  if (Step step = readContainerHeader(run, f, true, header, storedName); step.kind != Step::proceed) return step;
  if (header.bytes[header_field::keyCheck] != run.key.keyCheck[0] ||
      header.bytes[header_field::keyCheck + 1] != run.key.keyCheck[1]) {
    showMessage(run.messages, kMsgWrongKey, f.input.path);
    return endRun(kMsgWrongKey);
  }
  if ((header.flags() & kFlagsUnknown) != 0) {
    if (Step step = confirmUnknownFlags(run, f.input.path); step.kind != Step::proceed) return step;
  }
  if (planDecryption(s, run.key.key, header, storedName, f.plan) == PlanResult::undefinedRounds)
    return passOver(run, kSlotUndefinedRounds, f.input.path);
  // A container under the name it was given keeps the file's long name; a
  // pipe, a device or standard input has no name of its own to give.
  std::optional<std::string> longName;
  if (lendsItsDirectory(f.input)) longName = longNameOf(f.input.path, f.plan.shownName);
  bool adapted = false;
  const std::optional<std::string> restored = restorableName(longName.value_or(f.plan.shownName), &adapted);
  f.output.path = outputPathFor(run, f, OutputKind::restored, restored.value_or(std::string()));
  // Only a name given by -o can stand in for a stored name that is none.
  const PathParts output = splitPath(f.output.path);
  if (!restored && output.base.empty() && output.extension.empty())
    return passOver(run, kSlotUnusableStoredName, f.input.path);
  // A name changed to suit this system is not the one stored: the file is
  // restored, and the run tells which name it took.
  if (restored && adapted && output.base + output.extension == *restored) {
    showNotice(run.messages, kSlotStoredNameAdapted, f.input.path, *restored);
    run.filePassedOver = true;
  }
  return prepareOutputStep(run, f);
}

// The listing line of a container.
void listFile(const Run& run, const FileState& f) {
  listLine(f.plan.header, f.plan.encryptName ? std::string_view(kHiddenName) : f.plan.storedName, run.text());
}

Step listSteps(Run& run, FileState& f) {
  ContainerHeader header;
  std::string storedName;
  if (Step step = readContainerHeader(run, f, false, header, storedName); step.kind != Step::proceed) return step;
  planListing(run.options, header, storedName, f.plan);
  return kProceed;
}

}  // namespace qeb
