#pragma once
// Which instruction set the many-block cipher forms use: the widest the
// processor has, decided once, unless the run asks for another. Every path
// gives the same bytes; they differ only in speed.
#include <optional>
#include <string_view>

namespace qeb {

enum class CipherPath { portable, sse2, avx2 };

inline constexpr CipherPath kCipherPaths[] = {CipherPath::portable, CipherPath::sse2, CipherPath::avx2};

// The fastest path this processor runs, found from its features once.
CipherPath bestCipherPath();

// Whether this build and this processor can run the path.
bool cipherPathAvailable(CipherPath path);

// Makes `wanted` the path of the ciphers from now on; a path the processor
// lacks gives the best one it has. Returns the path now in force.
CipherPath selectCipherPath(CipherPath wanted);

// The path in force: the selected one, else the best.
CipherPath activeCipherPath();

// "portable", "sse2", "avx2".
const char* cipherPathName(CipherPath path);
std::optional<CipherPath> parseCipherPath(std::string_view name);

}  // namespace qeb
