#include "support/special_files.hpp"

namespace qeb::test {

// Windows pipes live in their own namespace (\\.\pipe\), never in a folder.
bool makeFifo(const std::filesystem::path&) { return false; }

}  // namespace qeb::test
