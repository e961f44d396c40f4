#pragma once
// A file that must be a regular one to be read: a configuration, a list
// of names, a key file. A FIFO or a device would hold the run up or
// never end, so the name is opened without waiting and refused unless it
// leads to a regular file.
#include <cstdint>
#include <string>

#include "platform/file.hpp"

namespace qeb {

enum class RegularOpen {
  opened,
  noSuchFile,  // the path leads to no file
  cannotOpen,  // there, but it cannot be opened (no access, locked, ...)
  notRegular,  // a directory, a FIFO, a device
};

struct RegularInput {
  File file;  // open only with `opened`
  RegularOpen result = RegularOpen::cannotOpen;
  std::string reason;      // the system's words, or what the file is instead
  std::int64_t size = 0;   // with `opened`: the size when it was opened
  bool directory = false;  // with `notRegular`: it is a directory
};

RegularInput openRegularInput(const std::string& path);

}  // namespace qeb
