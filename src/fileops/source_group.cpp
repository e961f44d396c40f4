#include "fileops/publication.hpp"

namespace qeb {

Joined joinGroup(Source& source, Output& output, Disposal disposal, SourceGroup& group) {
  WaitingSource w;
  if (!source.read.regular) return {DisposeResult::notRegular, 0};
  // The file standard input is has a name qeb never saw.
  if (source.origin == InputOrigin::standardInput) return {DisposeResult::standardInput, 0};
  if (disposal == Disposal::wipe) {
    int error = 0;
    const DisposeResult refused = openToWipe(source.directory, source.name, source.read, w.toWipe, &error);
    if (refused != DisposeResult::done) return {refused, error};
  }
  w.inputPath = source.path;
  // Handles of its own: the file's are held for the next file.
  w.inputDirectory = source.directory.duplicate();
  w.inputName = source.name;
  w.read = source.read;
  w.disposal = disposal;
  w.under = source.under;
  w.outputPath = output.path;
  if (output.writtenInPlace()) {
    // A device or a FIFO has nothing to flush; the file of standard output has.
    FileStatus target;
    w.flushOutput = output.direct.status(target) && target.regular;
    w.direct = std::move(output.direct);
  } else {
    w.flushOutput = output.flush == OutputFlush::pending;
    // The disk starts on it now, while the next files are treated.
    if (w.flushOutput) output.newFile.file().startWriteBack(0, 0);
    w.output = std::move(output.newFile);
    w.outputDirectory = output.directory->duplicate();
  }
  group.bytes += source.read.size;
  group.files.push_back(std::move(w));
  return {};
}

bool groupIsDue(const SourceGroup& group, const Source& source) {
  return source.under == InputName::setAside || group.files.size() >= SourceGroup::kMostFiles ||
         group.bytes >= SourceGroup::kMostBytes;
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
    outcomes[i].disposed = disposeSource(w.inputDirectory, w.inputName, w.read, w.disposal,
                                         w.toWipe.isOpen() ? &w.toWipe : nullptr, &outcomes[i].error);
  }
  files.clear();
  group.bytes = 0;
  return outcomes;
}

}  // namespace qeb
