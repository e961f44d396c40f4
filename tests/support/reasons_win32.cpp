#include "support/reasons.hpp"

#include <windows.h>

#include "platform/error_text.hpp"

namespace qeb::test {

// A directory does not open as a file at all: access is denied.
std::string missingFileReason() { return errorText(ERROR_FILE_NOT_FOUND); }
std::string missingPathReason() { return errorText(ERROR_PATH_NOT_FOUND); }
std::string directoryReason() { return errorText(ERROR_ACCESS_DENIED); }

}  // namespace qeb::test
