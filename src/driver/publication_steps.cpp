#include "driver/publication_steps.hpp"

#include <cstdio>
#include <string>

#include "container/run_options.hpp"
#include "driver/output_names.hpp"
#include "fileops/making_room.hpp"
#include "fileops/output_paths.hpp"
#include "platform/error_text.hpp"

namespace qeb {

namespace {

// The notice of a source not disposed of as asked; none when it was.
std::optional<MessageSlot> disposalNotice(DisposeResult result) {
  switch (result) {
    case DisposeResult::done: break;
    case DisposeResult::notRegular: return kSlotSourceNotRegular;
    case DisposeResult::changed: return kSlotSourceChanged;
    case DisposeResult::link: return kSlotWipeLink;
    case DisposeResult::otherNames: return kSlotWipeOtherNames;
    case DisposeResult::cannotOpen: return kSlotWipeCannotOpen;
    case DisposeResult::wipeFailed: return kSlotWipeFailed;
    case DisposeResult::cannotRemove: return kSlotSourceNotRemoved;
    case DisposeResult::outputNotOnDisk: return kSlotOutputNotOnDisk;
    case DisposeResult::outputChanged: return kSlotOutputChanged;
    case DisposeResult::noHandle: return kSlotNoHandleToHold;
    case DisposeResult::standardInput: return kSlotStandardInputKept;
  }
  return std::nullopt;
}

// The two backup names beside an output, as its path gives them.
std::string backupNamesOf(const std::string& outputPath) {
  return withExtension(outputPath, kFirstBackupExtension) + " and " + withExtension(outputPath, kSecondBackupExtension);
}

}  // namespace

Step prepareOutputStep(Run& run, FileState& f) {
  // Ended meanwhile by a file before: nothing of this one is made.
  if (run.outputMayGoAhead && !run.outputMayGoAhead(f) && !run.awaitTurn()) return endRun(kExitDone);
  const std::string& path = f.output.path;
  f.output.naming = outputNamingOf(run, path);
  const Prepared prepared = path == kStandardOutputName
                                ? prepareStandardOutput(f.input, f.output)
                                : prepareOutput(f.input, f.output, true, run.standardOutput, run.publications);
  const std::string reason = reasonOf(prepared.error);
  switch (prepared.result) {
    case PrepareResult::ready: break;
    case PrepareResult::reachesInput:
    case PrepareResult::replacesRunOutput: {
      showNotice(run.messages,
                 prepared.result == PrepareResult::reachesInput ? kSlotOutputReachesInput : kSlotOutputOfThisRun, path);
      discardOutput(run, f);
      return kNextFile;
    }
    case PrepareResult::allNamesTaken:
      showNotice(run.messages, kSlotAllNamesTaken, path, backupNamesOf(path));
      discardOutput(run, f);
      return kNextFile;
    case PrepareResult::directoryUnusable:
    case PrepareResult::cannotOpen:
    case PrepareResult::cannotCreate: return endRunFor(run, f, kMsgCannotCreate, path, reason);
    case PrepareResult::notTheTarget:
    case PrepareResult::formerNotAFile: return endRunFor(run, f, kMsgCannotCreate, path);
    case PrepareResult::isDirectory:
    case PrepareResult::formerIsDirectory: return endRunFor(run, f, kMsgCannotCreate, path, isDirectoryText());
    case PrepareResult::notAFile: return passOver(run, kSlotOutputUnsupported, path);
    case PrepareResult::derivedNotAFile: return passOver(run, kSlotDerivedNameNotAFile, path);
    case PrepareResult::systemDirectory: return passOver(run, kSlotSystemDirectory, path);
    case PrepareResult::cannotSetAside:
      showNotice(run.messages, kSlotCannotSetAside, f.input.ownPath);
      if (f.input.under == InputName::setAside) showNotice(run.messages, kSlotLeftAsTemporary, f.input.path);
      return kNextFile;
  }
  // Ciphertext never goes to a terminal, where it would only garble the
  // screen: an output that turns out to be one (a name that is a link to
  // it) is passed over.
  if (f.plan.mode == Mode::encrypt && f.output.writtenInPlace() && f.output.direct.isTerminal()) {
    f.output.direct = File();
    f.output.place = OutputPlace::none;
    return passOver(run, kSlotCiphertextToTerminal, path);
  }
  // Standard output carries data from now: the run's texts go elsewhere.
  if (f.output.place == OutputPlace::standardOutput) run.textToError = true;
  return kProceed;
}

Disposal disposalOf(const Run& run, const FileState& f) {
  Disposal disposal = run.options.sourceDisposal;
  if (f.input.under == InputName::setAside && disposal == Disposal::keep) disposal = Disposal::remove;
  return disposal;
}

Step publishStep(Run& run, FileState& f) {
  const FilePlan& plan = f.plan;
  const std::string& path = f.output.path;
  std::optional<std::int64_t> time;
  if (plan.restoreTime && plan.mode == Mode::decrypt) time = plan.fileTime;
  const Published published = publishOutput(f.input, f.output, time, disposalOf(run, f), run.publications);
  if (published.accessNotTaken)
    showNotice(run.messages, kSlotAccessNotTaken, path, reasonOf(*published.accessNotTaken));
  if (published.timeNotSet) showNotice(run.messages, kSlotTimeNotRestored, path, reasonOf(*published.timeNotSet));
  if (published.backupNotRestored) showNotice(run.messages, kSlotBackupNotRestored, path, *published.backupNotRestored);
  const std::string reason = reasonOf(published.error);
  switch (published.result) {
    case PublicationResult::done: break;
    case PublicationResult::notFlushed:
      discardOutput(run, f);
      return passOver(run, kSlotOutputNotFlushedRemoved, path, reason);
    case PublicationResult::cannotMove: return passOverDiscarding(run, f, kSlotCannotMoveOutput, path, reason);
    case PublicationResult::nameTaken: return passOverDiscarding(run, f, kSlotOutputAppeared, path);
    case PublicationResult::allNamesTaken:
      return passOverDiscarding(run, f, kSlotAllNamesTaken, path, backupNamesOf(path));
    case PublicationResult::failed: return endRunFor(run, f, kMsgCannotCreate, path, reason);
  }
  // Two sources with one output name are the usual cause: never silent.
  if (published.backedUpAs)
    showNotice(run.messages, kSlotBackupMade, path, withExtension(path, splitPath(*published.backedUpAs).extension));
  return kProceed;
}

Step disposeStep(Run& run, FileState& f) {
  const Disposal disposal = disposalOf(run, f);
  if (disposal == Disposal::keep) return kProceed;
  // A container goes only when something vouched for the whole key: a key
  // wrong after its 8th character gives noise that nothing else tells.
  if (f.plan.mode == Mode::decrypt && !wholeKeyVouched(f.plan, f.verdict))
    return passOver(run, f.plan.container ? kSlotKeptWithoutRecord : kSlotKeptHeaderless, f.input.path);
  const Joined joined = joinGroup(f.input, f.output, disposal, run.publications.waiting);
  if (joined.result != DisposeResult::done) {
    // An output that keeps nothing is named; else the system's reason.
    const std::string detail = joined.result != DisposeResult::outputNotOnDisk ? reasonOf(joined.error)
                               : f.output.place == OutputPlace::standardOutput ? "standard output"
                                                                               : f.output.path;
    std::fflush(stdout);
    return passOver(run, *disposalNotice(joined.result), f.input.path, detail);
  }
  // A line of its own: a verbose run's line end for the file ends it, a
  // quiet one ends it here, so that several files' sizes never run together.
  if (disposal == Disposal::wipe) {
    writeText(run.text(), "in_file_size = " + std::to_string(f.input.read.size));
    if (!run.options.verbose) writeText(run.text(), "\n");
  }
  return kProceed;
}

void disposeWaitingSources(Run& run) {
  for (const GroupOutcome& o : flushGroup(run.publications.waiting)) {
    if (o.outputNotFlushed) {
      showNotice(run.messages, kSlotOutputNotFlushed, o.outputPath, reasonOf(*o.outputNotFlushed));
      if (o.under == InputName::setAside) showNotice(run.messages, kSlotLeftAsTemporary, o.inputPath);
      run.filePassedOver = true;
      continue;
    }
    const std::optional<MessageSlot> notice = disposalNotice(o.disposed);
    if (!notice) continue;
    // The size line of a wipe that was refused after it is not left open.
    std::fflush(stdout);
    if (o.disposed == DisposeResult::outputChanged) showNotice(run.messages, *notice, o.outputPath, o.inputPath);
    else showNotice(run.messages, *notice, o.inputPath, reasonOf(o.error));
    run.filePassedOver = true;
  }
}

}  // namespace qeb
