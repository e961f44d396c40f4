#pragma once
// The cipher pass of one file as a step of the run: the pass itself, then
// what its end means for the output (a header completed, a check record
// written or compared) and the message for each way it can fail.
#include "cipher/cascade_keys.hpp"
#include "container/header.hpp"
#include "driver/run_state.hpp"
#include "fileops/pass.hpp"

namespace qeb {

// The pass of one file as it is handed on: its own keys (wiped when it
// goes), what the pass must know, and what it did.
struct PassWork {
  PassWork(Run& run, FileState& f);
  PassWork(const PassWork&) = delete;
  PassWork& operator=(const PassWork&) = delete;
  const CascadeKeys keys;
  // The header that goes with the body's first write, where it does.
  HeaderImage lead;
  PassSetup setup;
  PassCounts counts;
  PassResult result = PassResult::done;
};

// The pass itself, in `buffers`: nothing of the run is touched, so that it
// may run beside other files' steps.
void runPass(PassWork& work, FileState& f, TransferBuffers& buffers);

// What the end of the pass means for the file.
Step passOutcome(Run& run, FileState& f, const PassWork& work);

// Both, in the run's own buffers.
Step passStep(Run& run, FileState& f);

}  // namespace qeb
