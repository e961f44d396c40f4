#pragma once
// The cipher pass of one file as a step of the run: the pass itself, then
// what its end means for the output (a header completed, a check record
// written or compared) and the message for each way it can fail.
#include "driver/run_state.hpp"

namespace qeb {

Step passStep(Run& run, FileState& f);

}  // namespace qeb
