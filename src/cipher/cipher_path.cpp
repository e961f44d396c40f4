#include "cipher/cipher_path.hpp"

namespace qeb {
namespace {

CipherPath detectBestPath() {
#if defined(QEB_X86_64)
  // The features may be asked for before the runtime's own start-up code
  // has read them (from a static initialiser): read them here first.
  __builtin_cpu_init();
  // True only when the operating system also saves the wide registers.
  if (__builtin_cpu_supports("avx2")) return CipherPath::avx2;
  return CipherPath::sse2;  // part of every x86-64 processor
#else
  return CipherPath::portable;
#endif
}

// Unset until a run selects a path; the ciphers then use the best one.
std::optional<CipherPath>& selectedPath() {
  static std::optional<CipherPath> path;
  return path;
}

}  // namespace

CipherPath bestCipherPath() {
  static const CipherPath best = detectBestPath();
  return best;
}

bool cipherPathAvailable(CipherPath path) { return static_cast<int>(path) <= static_cast<int>(bestCipherPath()); }

CipherPath selectCipherPath(CipherPath wanted) {
  const CipherPath path = cipherPathAvailable(wanted) ? wanted : bestCipherPath();
  selectedPath() = path;
  return path;
}

CipherPath activeCipherPath() {
  const std::optional<CipherPath>& path = selectedPath();
  return path ? *path : bestCipherPath();
}

const char* cipherPathName(CipherPath path) {
  switch (path) {
    case CipherPath::portable: return "portable";
    case CipherPath::sse2: return "sse2";
    case CipherPath::avx2: return "avx2";
  }
  return "portable";
}

std::optional<CipherPath> parseCipherPath(std::string_view name) {
  for (CipherPath path : kCipherPaths)
    if (name == cipherPathName(path)) return path;
  return std::nullopt;
}

}  // namespace qeb
