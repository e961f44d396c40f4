#include "driver/standard_input.hpp"

namespace qeb {

bool readsStandardInput(const InputPlace& input, const FileStatus& read, const FileIdentity& standardInput) {
  if (!standardInput.known() || !(read.identity == standardInput)) return false;
  // A file named by its own name is the user's, redirected or not.
  FileStatus name;
  return !input.directory.linkStatus(input.name, name) || name.symbolicLink;
}

bool lendsItsDirectory(const FileStatus& read, bool standardInput) { return read.regular && !standardInput; }

}  // namespace qeb
