/*
 * Opens a path for reading to its end and sorts the outcome into a StreamOpen value, moving the
 * file into the result only after the directory and terminal checks have passed.
 */
#include "platform/stream_input.hpp"

#include "platform/error_text.hpp"

namespace qeb {

StreamInput openStreamInput(const std::string& path) {
  StreamInput in;
  File file(path, OpenMode::readStream);
  if (!file.isOpen()) {
    in.result = meansNoSuchFile(file.openError()) ? StreamOpen::noSuchFile : StreamOpen::cannotOpen;
    in.reason = errorText(file.openError());
    return in;
  }
  FileStatus status;
  if (!file.status(status)) {
    // The result stays at its default, cannotOpen, and the local file is not handed on.
    in.reason = errorText(file.statusError());
    return in;
  }
  if (status.directory) {
    in.result = StreamOpen::directory;
    in.reason = isDirectoryText();
    return in;
  }
  if (file.isTerminal()) {
    in.result = StreamOpen::terminal;
    in.reason = "a terminal, where what is typed is shown";
    return in;
  }
  in.file = std::move(file);
  in.result = StreamOpen::opened;
  in.regular = status.regular;
  in.size = status.size;
  in.identity = status.identity;
  return in;
}

}  // namespace qeb
