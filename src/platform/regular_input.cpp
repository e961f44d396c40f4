#include "platform/regular_input.hpp"

#include "platform/error_text.hpp"

namespace qeb {

RegularInput openRegularInput(const std::string& path) {
  RegularInput in;
  File file(path, OpenMode::readNoWait);
  if (!file.isOpen()) {
    in.result = meansNoSuchFile(file.openError()) ? RegularOpen::noSuchFile : RegularOpen::cannotOpen;
    in.reason = errorText(file.openError());
    return in;
  }
  FileStatus status;
  if (!file.status(status)) {
    in.reason = lastErrorText();
    return in;
  }
  if (!status.regular) {
    in.result = RegularOpen::notRegular;
    in.directory = status.directory;
    in.reason = status.directory ? isDirectoryText()
                                 : std::string("a pipe or a device, not a regular file");
    return in;
  }
  in.file = std::move(file);
  in.result = RegularOpen::opened;
  in.size = status.size;
  return in;
}

}  // namespace qeb
