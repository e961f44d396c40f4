#include "fileops/publication.hpp"

#include "platform/handles.hpp"

namespace qeb {

namespace {

// A second handle on a directory for the group; noHandle with the
// system's error when none can be had.
Joined holdDirectory(const Directory& directory, Directory& held) {
  held = directory.duplicate();
  if (held.isOpen()) return {};
  return {DisposeResult::noHandle, held.openError()};
}

// The output as the source joined: linked, at that size and time, and for
// a published output still the file its name leads to. Through the handle
// held where there is one; Windows closes a published file, whose name is
// then what tells.
bool outputAsWritten(WaitingSource& w) {
  FileStatus now;
  File& out = w.direct.isOpen() ? w.direct : w.output.file();
  if (out.isOpen()) {
    if (!out.status(now) || now.links == 0 || !(now.identity == w.written.identity)) return false;
    if (w.written.regular && (now.size != w.written.size || now.modified != w.written.modified ||
                              now.modifiedNanoseconds != w.written.modifiedNanoseconds))
      return false;
  }
  if (w.outputName.empty()) return out.isOpen();
  FileStatus named;
  return w.outputDirectory.linkStatus(w.outputName, named) && named.regular && named.identity == w.written.identity &&
         named.size == w.written.size && named.modified == w.written.modified &&
         named.modifiedNanoseconds == w.written.modifiedNanoseconds;
}

}  // namespace

Joined joinGroup(Source& source, Output& output, Disposal disposal, SourceGroup& group) {
  WaitingSource w;
  if (!source.read.regular) return {DisposeResult::notRegular, 0};
  // The file standard input is has a name qeb never saw.
  if (source.origin == InputOrigin::standardInput) return {DisposeResult::standardInput, 0};
  if (output.writtenInPlace()) {
    // Only a file on a disk keeps what it was given: a pipe's reader may
    // never read, /dev/null and a terminal keep nothing. A block device is
    // flushed like a file.
    if (!output.direct.status(w.written) || !(w.written.regular || w.written.blockDevice))
      return {DisposeResult::outputNotOnDisk, 0};
  }
  if (disposal == Disposal::wipe) {
    int error = 0;
    const DisposeResult refused = openToWipe(source.directory, source.name, source.read, w.toWipe, &error);
    if (refused != DisposeResult::done) return {refused, error};
  }
  // Handles of its own: the file's are held for the next file.
  if (Joined held = holdDirectory(source.directory, w.inputDirectory); held.result != DisposeResult::done) return held;
  if (!output.writtenInPlace()) {
    if (Joined held = holdDirectory(*output.directory, w.outputDirectory); held.result != DisposeResult::done)
      return held;
    // Windows closes a published file: its name tells what it is.
    const bool known = output.newFile.file().isOpen() ? output.newFile.file().status(w.written)
                                                      : w.outputDirectory.linkStatus(output.name, w.written);
    if (!known || !(w.written.identity == output.newFile.identity())) return {DisposeResult::outputChanged, 0};
    w.outputName = output.name;
  }
  w.inputPath = source.path;
  w.inputName = source.name;
  w.read = source.read;
  w.disposal = disposal;
  w.under = source.under;
  w.outputPath = output.path;
  if (output.writtenInPlace()) {
    w.flushOutput = true;
    w.direct = std::move(output.direct);
  } else {
    w.flushOutput = output.flush == OutputFlush::pending;
    // The disk starts on it now, while the next files are treated.
    if (w.flushOutput) output.newFile.file().startWriteBack(0, 0);
    w.output = std::move(output.newFile);
  }
  group.bytes += source.read.size;
  group.files.push_back(std::move(w));
  return {};
}

bool groupIsDue(const SourceGroup& group, const Source& source) {
  return source.under == InputName::setAside || group.files.size() >= SourceGroup::kMostFiles ||
         group.bytes >= SourceGroup::kMostBytes;
}

bool groupLeavesNoRoom(const SourceGroup& group) {
  if (group.files.empty()) return false;
  const std::optional<std::int64_t> left = handlesLeft();
  return left && *left < SourceGroup::kHandlesForOneFile;
}

std::vector<GroupOutcome> flushGroup(SourceGroup& group) {
  std::vector<WaitingSource>& files = group.files;
  std::vector<GroupOutcome> outcomes(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    WaitingSource& w = files[i];
    outcomes[i].inputPath = w.inputPath;
    outcomes[i].outputPath = w.outputPath;
    outcomes[i].under = w.under;
    File& out = w.direct.isOpen() ? w.direct : w.output.file();
    if (w.flushOutput && !out.sync()) outcomes[i].outputNotFlushed = out.writeError();
  }
  // Each directory once; a file whose output failed waits for nothing more.
  std::vector<std::size_t> flushed;  // the first file of each directory flushed
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].outputDirectory.isOpen() || outcomes[i].outputNotFlushed) continue;
    std::size_t first = i;
    for (std::size_t j : flushed)
      if (files[j].outputDirectory.sameAs(files[i].outputDirectory)) first = j;
    if (first == i) {
      flushed.push_back(i);
      if (!files[i].outputDirectory.sync()) outcomes[i].outputNotFlushed = files[i].outputDirectory.error();
    } else {
      outcomes[i].outputNotFlushed = outcomes[first].outputNotFlushed;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    WaitingSource& w = files[i];
    if (outcomes[i].outputNotFlushed) continue;
    // The last look at the output before its source goes: one removed,
    // emptied or replaced meanwhile would leave neither.
    if (!outputAsWritten(w)) {
      outcomes[i].disposed = DisposeResult::outputChanged;
      continue;
    }
    outcomes[i].disposed = disposeSource(w.inputDirectory, w.inputName, w.read, w.disposal,
                                         w.toWipe.isOpen() ? &w.toWipe : nullptr, &outcomes[i].error);
  }
  files.clear();
  group.bytes = 0;
  return outcomes;
}

}  // namespace qeb
