#pragma once
// The operating system's own words for an error, for messages that say why
// a file could not be had ("No such file or directory", "Permission denied").
#include <string>

namespace qeb {

// The text of an error number the system reported.
std::string errorText(int code);

// The system's text for a directory where a file was expected.
std::string isDirectoryText();

}  // namespace qeb
