/*
 * Removes a source file once its output is done, either by deleting its name or by overwriting the
 * data first. disposeSource drives both ways and compares the file with the status taken when it
 * was read before it touches anything. For a wipe it works on an open handle, from an earlier
 * openToWipe or from its own call to it, runs wipeFile, then checks the name once more before
 * removing it. Each refusal returns before the name is removed.
 */
#include "fileops/dispose.hpp"

#include <array>

namespace qeb {

namespace {

DisposeResult removeName(const Directory& directory, const std::string& name, int* error) {
  if (directory.remove(name)) return DisposeResult::done;
  if (error != nullptr) *error = directory.error();
  return DisposeResult::cannotRemove;
}

}  // namespace

bool unchangedSinceRead(const FileStatus& now, const FileStatus& read) {
  return now.identity == read.identity && now.size == read.size && now.modified == read.modified &&
         now.modifiedNanoseconds == read.modifiedNanoseconds && now.changed == read.changed &&
         now.changedNanoseconds == read.changedNanoseconds;
}

// An empty file needs no record, so only the flush decides the result.
bool wipeFile(File& file) {
  const std::int64_t size = file.seekToEnd();
  if (size < 0 || !file.seekTo(0)) return false;
  std::array<std::uint8_t, 512> record;
  for (std::size_t i = 0; i < record.size(); i += 2) {
    record[i] = 0x00;
    record[i + 1] = 0xFF;
  }
  bool written = true;
  // Whole records go out even when the size is no multiple of 512: 1000 bytes leave 488 after the
  // first record and -24 after the second, so 1024 bytes are written.
  for (std::int64_t remaining = size; remaining > 0 && written; remaining -= 512)
    written = file.write(record) == record.size();
  // Without the flush the pages could be dropped at the delete, never written.
  return file.sync() && written;
}

DisposeResult openToWipe(const Directory& directory, const std::string& name, const FileStatus& read, File& file,
                         int* error) {
  if (!read.regular) return DisposeResult::notRegular;
  bool refusedLink = false;
  file = directory.openToOverwrite(name, refusedLink);
  if (refusedLink) return DisposeResult::link;
  if (!file.isOpen()) {
    if (error != nullptr) *error = file.openError();
    return DisposeResult::cannotOpen;
  }
  // Checked on the file as opened: a name changed since cannot send the
  // overwrite elsewhere.
  FileStatus opened;
  if (!file.status(opened) || !opened.regular || !(opened.identity == read.identity)) {
    file.close();
    return DisposeResult::changed;
  }
  // Overwriting would also destroy the data that the other hard links show.
  if (opened.links != 1) {
    file.close();
    return DisposeResult::otherNames;
  }
  return DisposeResult::done;
}

DisposeResult disposeSource(const Directory& directory, const std::string& name, const FileStatus& read,
                            Disposal disposal, File* toWipe, int* error) {
  if (!read.regular) return DisposeResult::notRegular;
  if (disposal != Disposal::wipe) {
    FileStatus now;
    if (!directory.status(name, now) || !unchangedSinceRead(now, read)) return DisposeResult::changed;
    return removeName(directory, name, error);
  }
  File opened;
  if (toWipe == nullptr) {
    if (DisposeResult refused = openToWipe(directory, name, read, opened, error); refused != DisposeResult::done)
      return refused;
    toWipe = &opened;
  }
  File& file = *toWipe;
  FileStatus before;
  // A handle given by the caller may have been opened well before this point, so the content, the
  // times and the link count are checked again on it.
  if (!file.status(before) || !unchangedSinceRead(before, read) || before.links != 1) return DisposeResult::changed;
  if (!wipeFile(file)) return DisposeResult::wipeFailed;
  file.close();
  // The wipe changed the file's times itself: only its identity is left to
  // compare.
  FileStatus now;
  // The name itself is examined, so a link put there in the meantime does not pass for the wiped
  // file.
  if (!directory.linkStatus(name, now) || !(now.identity == read.identity)) return DisposeResult::changed;
  return removeName(directory, name, error);
}

}  // namespace qeb
