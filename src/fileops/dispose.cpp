#include "fileops/dispose.hpp"

#include <array>
#include <cinttypes>
#include <cstdio>

#include "platform/file.hpp"
#include "platform/files.hpp"

namespace qeb {

void restoreFileTime(const std::string& outputPath, std::int64_t fileTime) {
  setModificationTime(outputPath, fileTime);
}

int wipeFile(const std::string& path) {
  File file(path, OpenMode::update);
  if (!file.isOpen()) return 1;
  // Only a file's own data is overwritten: a device or a pipe under the
  // source's name is not written to.
  FileStatus status;
  if (!file.status(status) || !status.regular) return 1;
  const std::int64_t size = file.seekToEnd();
  std::printf("in_file_size = %" PRId64, size);
  file.seekTo(0);
  std::array<std::uint8_t, 512> record;
  for (std::size_t i = 0; i < record.size(); i += 2) {
    record[i] = 0x00;
    record[i + 1] = 0xFF;
  }
  for (std::int64_t remaining = size; remaining > 0; remaining -= 512) file.write(record);
  // Without this the pages could be dropped at the delete, never written.
  file.sync();
  file.close();
  return 0;
}

void disposeSource(const std::string& inputPath, int disposal) {
  if (disposal == 2) wipeFile(inputPath);
  removeFile(inputPath);
}

}  // namespace qeb
