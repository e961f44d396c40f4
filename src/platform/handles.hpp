#pragma once
// How many more handles the process may open: what holds files open for a
// while (the sources waiting for their disposal) must leave room for the
// next file's.
#include <cstdint>
#include <optional>

namespace qeb {

// The process's limit on open handles less those it holds now; none where
// the system sets no limit or the count cannot be had.
std::optional<std::int64_t> handlesLeft();

}  // namespace qeb
