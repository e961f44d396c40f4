/*
 * Turns system error numbers into the C library's message text for them.
 */
#include "platform/error_text.hpp"

#include <errno.h>
#include <string.h>

namespace qeb {

std::string errorText(int code) { return ::strerror(code); }

std::string isDirectoryText() { return errorText(EISDIR); }

}  // namespace qeb
