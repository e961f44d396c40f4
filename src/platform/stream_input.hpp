#pragma once
// An input read to its end whatever it is: a regular file, a pipe, a FIFO,
// a device. Nothing waits for a writer that never comes: a FIFO without
// one has ended, and one whose writer is there is read until it closes. A
// terminal is refused: what a person types there is shown as it is typed.
#include <cstdint>
#include <string>

#include "platform/file.hpp"

namespace qeb {

enum class StreamOpen {
  opened,
  noSuchFile,  // the path leads to no file
  cannotOpen,  // there, but it cannot be opened (no access, locked, ...)
  directory,   // a directory, no file to read
  terminal,    // a terminal
};

struct StreamInput {
  File file;  // open only with `opened`
  StreamOpen result = StreamOpen::cannotOpen;
  std::string reason;     // the system's words, or what the file is instead
  bool regular = false;   // with `opened`: a regular file, of `size` bytes
  std::int64_t size = 0;  // when it was opened
  FileIdentity identity;  // with `opened`: the file it is
};

StreamInput openStreamInput(const std::string& path);

}  // namespace qeb
