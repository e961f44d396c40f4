#pragma once
// --recursive: each directory named becomes the files below it, in the
// order of their names, before the first file is treated.
#include "driver/run_state.hpp"

namespace qeb {

// Replaces each directory among the run's file names by the files below it
// that the mode takes: encrypting every regular file that is no container,
// decrypting and listing the containers (.QEB in any case). Links are
// never followed; FIFOs, devices and sockets are told and passed over. The
// whole tree is listed before any file is treated, so nothing the run
// writes (an output, a backup, a directory under -oDIR/) is ever taken as
// an input. Each file's place below its named directory goes into
// run.treePlaces, beside its name. True when a directory was walked.
bool expandTrees(Run& run);

}  // namespace qeb
