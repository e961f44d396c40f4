#include "support/reasons.hpp"

namespace qeb::test {

// The C library's texts for ENOENT and EISDIR.
std::string missingFileReason() { return "No such file or directory"; }
std::string missingPathReason() { return "No such file or directory"; }
std::string directoryReason() { return "Is a directory"; }

}  // namespace qeb::test
