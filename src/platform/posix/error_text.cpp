#include "platform/error_text.hpp"

#include <errno.h>
#include <limits.h>
#include <string.h>

namespace qeb {

std::string errorText(int code) { return ::strerror(code); }

std::string isDirectoryText() { return errorText(EISDIR); }

bool meansNoSuchFile(int code) { return code == ENOENT || code == ENOTDIR; }

// PATH_MAX counts the terminating zero byte.
std::size_t longestPathBytes() { return PATH_MAX - 1; }

}  // namespace qeb
