#pragma once
// Hidden switches for tests and measurements, not part of the user's
// interface. QEB_CIPHER_PATH=portable, sse2 or avx2 forces the instruction
// set of the ciphers for the run; QEB_THREADS=N fixes the number of threads
// of every cipher pass; the bytes written are the same whatever these two
// say. QEB_SIZE_BOUND=N lowers the most bytes an input of unknown size may
// give a container (2 GiB less one byte), so that the check at that bound
// can be run without moving 2 GiB; it never raises it.
#include <cstdint>

namespace qeb {

inline constexpr const char* kCipherPathVariable = "QEB_CIPHER_PATH";
inline constexpr const char* kThreadsVariable = "QEB_THREADS";
inline constexpr const char* kSizeBoundVariable = "QEB_SIZE_BOUND";

// `value` is the variable's text, nullptr when it is not set. A path the
// processor lacks gives the best one it has; an unknown text changes
// nothing.
void applyCipherPathSwitch(const char* value);

// The threads of each pass: `value` (the variable's text, nullptr when it is
// not set) when it is a whole number from 1, at most the most a pass
// takes; otherwise `otherwise`.
unsigned passThreadsSwitch(const char* value, unsigned otherwise);

// The bound: `value` when it is a whole number below `bound`, else `bound`.
std::int64_t sizeBoundSwitch(const char* value, std::int64_t bound);

}  // namespace qeb
