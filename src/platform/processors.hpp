#pragma once
// How many processors the run may use.

namespace qeb {

// The processors the process may run on (its affinity mask, where the
// system has one), at least 1.
unsigned usableProcessors();

}  // namespace qeb
