#pragma once
// The operating system's own words for an error, for messages that say why
// a file could not be had ("No such file or directory", "Permission denied").
#include <cstddef>
#include <string>

namespace qeb {

// The text of an error number the system reported.
std::string errorText(int code);

// The system's text for a directory where a file was expected.
std::string isDirectoryText();

// Whether an error number says that the path leads to no file at all (as
// opposed to a file that is there but cannot be had).
bool meansNoSuchFile(int code);

// The longest path the system takes, in bytes of its UTF-8 form.
std::size_t longestPathBytes();

}  // namespace qeb
