#pragma once
// Special files for tests, where the system has them.
#include <filesystem>

namespace qeb::test {

// A named pipe (FIFO) at `path`; false where the system has none in its
// file system (Windows), and a test about them is skipped with this reason.
bool makeFifo(const std::filesystem::path& path);
inline constexpr const char* kNoFifos = "this system has no named pipes in its file system";

}  // namespace qeb::test
