#include "driver/standard_input.hpp"

namespace qeb {

InputOrigin originOf(const InputPlace& input, const FileStatus& read, const FileIdentity& standardInput) {
  if (!standardInput.known() || !(read.identity == standardInput)) return InputOrigin::named;
  // A file named by its own name is the user's, redirected or not.
  FileStatus name;
  const bool ownName = input.directory.linkStatus(input.name, name) && !name.symbolicLink;
  return ownName ? InputOrigin::named : InputOrigin::standardInput;
}

bool lendsItsDirectory(const Source& input) { return input.read.regular && input.origin == InputOrigin::named; }

}  // namespace qeb
