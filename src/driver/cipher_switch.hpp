#pragma once
// Hidden switches for tests and measurements, not part of the user's
// interface; the bytes written are the same whatever they say.
// QEB_CIPHER_PATH=portable, sse2 or avx2 forces the instruction set of the
// ciphers for the run; QEB_THREADS=N fixes the number of threads of every
// cipher pass.

namespace qeb {

inline constexpr const char* kCipherPathVariable = "QEB_CIPHER_PATH";
inline constexpr const char* kThreadsVariable = "QEB_THREADS";

// `value` is the variable's text, nullptr when it is not set. A path the
// processor lacks gives the best one it has; an unknown text changes
// nothing.
void applyCipherPathSwitch(const char* value);

// The threads of each pass: `value` (the variable's text, nullptr when it is
// not set) when it is a whole number from 1, at most the most a pass
// takes; otherwise `otherwise`.
unsigned passThreadsSwitch(const char* value, unsigned otherwise);

}  // namespace qeb
