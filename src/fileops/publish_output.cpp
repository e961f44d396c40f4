#include "fileops/publication.hpp"

#include "fileops/making_room.hpp"
#include "platform/interrupt.hpp"

namespace qeb {

namespace {

Published outcome(PublicationResult result, int error = 0) {
  Published published;
  published.result = result;
  published.error = error;
  return published;
}

// The output on the disk now, before its publication; the error when not.
std::optional<int> flushBeforePublication(Output& output) {
  if (output.flush == OutputFlush::done) return std::nullopt;
  if (!output.newFile.file().sync()) return output.newFile.file().writeError();
  output.flush = OutputFlush::done;
  return std::nullopt;
}

Published named(PublishResult result, const NewFile& file) {
  switch (result) {
    case PublishResult::done: return {};
    case PublishResult::nameTaken: return outcome(PublicationResult::nameTaken);
    case PublishResult::failed: break;
  }
  return outcome(PublicationResult::failed, file.error());
}

Published replacing(Output& output) {
  if (std::optional<int> error = flushBeforePublication(output)) return outcome(PublicationResult::notFlushed, *error);
  return named(output.newFile.publishReplacing(output.name, output.replaced), output.newFile);
}

// The output takes its name; an earlier file there goes to its backup name
// only now, and gets its name back when the publication fails. A file
// replaced in one step gives way only to an output on the disk.
Published publishUnderName(Output& output, Publications& run) {
  NewFile& out = output.newFile;
  const Directory& directory = *output.directory;
  if (output.former == FormerOutput::replaced) return replacing(output);
  if (output.former == FormerOutput::nothing) return named(out.publish(output.name), out);
  std::string backupName;
  int error = 0;
  switch (backUpExisting(directory, output.name, &backupName, &error)) {
    case BackupResult::noFile: return named(out.publish(output.name), out);
    // Both backup names were taken meanwhile: the file stays, as when
    // they were taken from the start.
    case BackupResult::leftInPlace: {
      FileStatus now;
      if (directory.linkStatus(output.name, now) && !now.regular && !now.symbolicLink)
        return outcome(PublicationResult::nameTaken);
      return outcome(PublicationResult::allNamesTaken);
    }
    case BackupResult::cannotMove: return outcome(PublicationResult::cannotMove, error);
    case BackupResult::movedAside: break;
  }
  Published published = named(out.publish(output.name), out);
  if (published.result != PublicationResult::done) {
    if (!restoreBackup(directory, output.name, backupName)) published.backupNotRestored = backupName;
    return published;
  }
  releaseBackup();
  published.backedUpAs = backupName;
  // A backup keeps its file's identity; a later file of the run whose
  // output name is that backup's must not replace it.
  FileStatus moved;
  if (directory.linkStatus(backupName, moved)) {
    run.written.files.push_back(moved.identity);
    // An earlier output of the run whose source still waits is that
    // source's output all the same, under its backup name now.
    for (WaitingSource& w : run.waiting.files)
      if (w.outputName == output.name && w.written.identity == moved.identity) w.outputName = backupName;
  }
  return published;
}

}  // namespace

bool outputMustReachDisk(const Output& output, Disposal disposal) {
  return disposal != Disposal::keep || output.former == FormerOutput::replaced;
}

Published publishOutput(const Source& source, Output& output, std::optional<std::int64_t> time, Disposal disposal,
                        Publications& run) {
  if (output.writtenInPlace()) {
    if (output.start >= 0) releaseStandardOutputStart();
    return {};
  }
  NewFile& out = output.newFile;
  Published notes;
  // The output is private until now: a failure leaves it so, with a word.
  if (!out.takeAccessOf(source.read)) notes.accessNotTaken = out.error();
  if (time && !out.file().setModificationTime(*time)) notes.timeNotSet = out.file().writeError();
  const bool flushFirst = output.former == FormerOutput::replaced ||
                          (outputMustReachDisk(output, disposal) && !NewFile::flushableWhenPublished());
  Published published;
  if (std::optional<int> error = flushFirst ? flushBeforePublication(output) : std::nullopt)
    published = outcome(PublicationResult::notFlushed, *error);
  else published = publishUnderName(output, run);
  published.accessNotTaken = notes.accessNotTaken;
  published.timeNotSet = notes.timeNotSet;
  if (published.result == PublicationResult::done) run.written.files.push_back(out.identity());
  return published;
}

}  // namespace qeb
