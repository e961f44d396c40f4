#include "support/reasons.hpp"

#include <windows.h>

#include "platform/error_text.hpp"

namespace qeb::test {

std::string missingFileReason() { return errorText(ERROR_FILE_NOT_FOUND); }
std::string missingPathReason() { return errorText(ERROR_PATH_NOT_FOUND); }
// A folder does not open as a file at all; Windows's "Access denied" would
// not tell the user why, so qeb says what it is.
std::string directoryReason() { return "Is a folder"; }

}  // namespace qeb::test
