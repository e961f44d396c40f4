#pragma once
// An input opened for reading, or the system's reason why it cannot be:
// a directory opens on this system but is no file to read.
#include <string>

#include "platform/file.hpp"

namespace qeb {

// The open file; not open when the path cannot be opened or is a directory,
// and then `reason` (when given) gets the system's words.
File openInput(const std::string& path, std::string* reason);

}  // namespace qeb
