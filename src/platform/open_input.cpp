/*
 * Opens first, then checks the status through the open handle, so the check concerns the very file
 * returned.
 */
#include "platform/open_input.hpp"

#include "platform/error_text.hpp"

namespace qeb {

File openInput(const std::string& path, std::string* reason) {
  File file(path, OpenMode::read);
  if (!file.isOpen()) {
    if (reason != nullptr) *reason = errorText(file.openError());
    return file;
  }
  FileStatus status;
  // An unreadable status does not refuse the file.
  if (file.status(status) && status.directory) {
    if (reason != nullptr) *reason = isDirectoryText();
    return File();
  }
  return file;
}

}  // namespace qeb
