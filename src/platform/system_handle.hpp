#pragma once
// What the system hands out for an open file or directory, kept as one
// integer on every system: a descriptor on POSIX, a HANDLE on Windows.
#include <cstdint>

namespace qeb {

using SystemHandle = std::intptr_t;

// No file: -1 is no descriptor, and it is INVALID_HANDLE_VALUE.
inline constexpr SystemHandle kNoHandle = -1;

}  // namespace qeb
