#include "fileops/dispose.hpp"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace qeb {

namespace {

// The name still leads to the file the pass read (a link followed).
bool stillTheFileRead(const Directory& directory, const std::string& name, const FileStatus& read) {
  FileStatus now;
  return directory.status(name, now) && now.identity == read.identity;
}

DisposeResult removeName(const Directory& directory, const std::string& name) {
  return directory.remove(name) ? DisposeResult::done : DisposeResult::cannotRemove;
}

}  // namespace

bool wipeFile(File& file, std::FILE* text) {
  const std::int64_t size = file.seekToEnd();
  std::fprintf(text, "in_file_size = %" PRId64, size);
  if (size < 0 || !file.seekTo(0)) return false;
  std::array<std::uint8_t, 512> record;
  for (std::size_t i = 0; i < record.size(); i += 2) {
    record[i] = 0x00;
    record[i + 1] = 0xFF;
  }
  bool written = true;
  for (std::int64_t remaining = size; remaining > 0 && written; remaining -= 512)
    written = file.write(record) == record.size();
  // Without the flush the pages could be dropped at the delete, never written.
  return file.sync() && written;
}

DisposeResult disposeSource(const Directory& directory, const std::string& name, const FileStatus& read,
                            Disposal disposal, std::FILE* text) {
  if (!read.regular) return DisposeResult::notRegular;
  if (disposal != Disposal::wipe) {
    if (!stillTheFileRead(directory, name, read)) return DisposeResult::changed;
    return removeName(directory, name);
  }
  bool refusedLink = false;
  File file = directory.openToOverwrite(name, refusedLink);
  if (refusedLink) return DisposeResult::link;
  if (!file.isOpen()) return DisposeResult::cannotOpen;
  // Checked on the file as opened: a name changed since cannot send the
  // overwrite elsewhere.
  FileStatus opened;
  if (!file.status(opened) || !opened.regular || !(opened.identity == read.identity))
    return DisposeResult::changed;
  if (opened.links != 1) return DisposeResult::otherNames;
  if (!wipeFile(file, text)) return DisposeResult::wipeFailed;
  file.close();
  FileStatus now;
  if (!directory.linkStatus(name, now) || !(now.identity == read.identity)) return DisposeResult::changed;
  return removeName(directory, name);
}

}  // namespace qeb
