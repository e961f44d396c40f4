#pragma once
// Standard input as an input of the run, wherever a rule depends on it. A
// pipe has neither a name nor a directory; a file redirected into qeb has
// both, but reached through a name that leads to standard input
// (/dev/stdin, /dev/fd/0, a link to them) neither is the user's: such a
// name lends its output no directory, and it is never moved or removed.
#include "fileops/making_room.hpp"
#include "fileops/publication.hpp"
#include "platform/file_status.hpp"

namespace qeb {

// What the input, opened as `input` with the status `read`, is to its name:
// standard input (`standardInput`, as the run found it) under a name that
// is not its own, or what the name names.
InputOrigin originOf(const InputPlace& input, const FileStatus& read, const FileIdentity& standardInput);

// Whether an input's output is made beside it and named after its path.
// One that is not (a pipe, a device, standard input) goes into the current
// directory under the last part of the input's path, and the container's
// stored name comes from -o.
bool lendsItsDirectory(const Source& input);

}  // namespace qeb
