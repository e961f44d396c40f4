#include "platform/regular_input.hpp"

#include "platform/error_text.hpp"

namespace qeb {

namespace {

void refuse(RegularInput& in, const FileStatus& status) {
  in.result = RegularOpen::notRegular;
  in.directory = status.directory;
  in.reason = status.directory ? isDirectoryText() : std::string("a pipe or a device, not a regular file");
}

}  // namespace

RegularInput openRegularInput(const std::string& path) {
  RegularInput in;
  // A device is not even opened where its name already tells (opening one
  // can do something of its own); the open file is looked at again below,
  // as the name may lead elsewhere by then.
  FileStatus named;
  if (fileStatus(path, named) && !named.regular && !named.directory) {
    refuse(in, named);
    return in;
  }
  File file(path, OpenMode::readNoWait);
  if (!file.isOpen()) {
    in.result = meansNoSuchFile(file.openError()) ? RegularOpen::noSuchFile : RegularOpen::cannotOpen;
    in.reason = errorText(file.openError());
    return in;
  }
  FileStatus status;
  if (!file.status(status)) {
    in.reason = errorText(file.statusError());
    return in;
  }
  if (!status.regular) {
    refuse(in, status);
    return in;
  }
  in.file = std::move(file);
  in.result = RegularOpen::opened;
  in.size = status.size;
  return in;
}

}  // namespace qeb
