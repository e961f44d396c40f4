#pragma once
// A hidden switch for tests and measurements: QEB_CIPHER_PATH=portable,
// sse2 or avx2 forces the instruction set of the ciphers for the run. It is
// not part of the user's interface; the bytes written are the same on
// every path.

namespace qeb {

inline constexpr const char* kCipherPathVariable = "QEB_CIPHER_PATH";

// `value` is the variable's text, nullptr when it is not set. A path the
// processor lacks gives the best one it has; an unknown text changes
// nothing.
void applyCipherPathSwitch(const char* value);

}  // namespace qeb
