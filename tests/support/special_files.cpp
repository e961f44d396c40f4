/*
 * Makes a FIFO with mkfifo; an existing path yields false.
 */
#include "support/special_files.hpp"

#include <sys/stat.h>

namespace qeb::test {

bool makeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace qeb::test
