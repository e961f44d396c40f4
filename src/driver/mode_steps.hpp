#pragma once
// The steps of each mode for one file up to its pass: the input opened and
// read as far as the mode needs (a container's header and stored name),
// the file planned, its output named and prepared, the header written.
// Each ends as a Step: on to the pass, the file passed over, or the run's
// end.
#include "driver/run_state.hpp"

namespace qeb {

Step encryptSteps(Run& run, FileState& f);
Step decryptSteps(Run& run, FileState& f);
Step listSteps(Run& run, FileState& f);

// The listing line of a container.
void listFile(const Run& run, const FileState& f);

}  // namespace qeb
