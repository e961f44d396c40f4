#pragma once
// The driver's side of an output's publication and its source's disposal:
// the steps of fileops/publication.hpp in the run's order, each result
// turned into its message and the way the file's treatment goes on.
#include "driver/run_state.hpp"

namespace qeb {

// Makes room for the output at f.output.path: -o- as standard output, else
// a new file (an existing one there backed up, in every mode: no version
// of a file is ever replaced), or a stream written where it is.
Step prepareOutputStep(Run& run, FileState& f);

// How the source goes once the output is whole: a set-aside input goes in
// any case.
Disposal disposalOf(const Run& run, const FileState& f);

// The whole output under its name.
Step publishStep(Run& run, FileState& f);

// Deletes or wipes the source as asked, where that can be done; a set-aside
// input goes in any case. What can be refused now is (a wipe shows its
// size line here, in the file's own lines); the rest waits with the group
// until the output is on the disk, a set-aside input not beyond its own
// file's treatment.
Step disposeStep(Run& run, FileState& f);

// The waiting group flushed and its sources disposed of, each refusal told.
void disposeWaitingSources(Run& run);

}  // namespace qeb
