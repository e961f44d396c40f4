#include "cipher/wipe.hpp"

#include <cstring>

namespace qeb {

void secureWipe(void* data, std::size_t size) {
  if (size == 0) return;
  std::memset(data, 0, size);
  // The barrier tells the compiler that the zeroed memory may be read
  // through `data`, so the stores are neither dropped nor moved past any
  // later release of the memory; the zeroing itself runs at memset's speed
  // (the cipher pass wipes its work areas on every chunk).
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

void secureWipeString(std::string& text) {
  text.resize(text.capacity());
  secureWipe(text.data(), text.size());
  text.clear();
}

}  // namespace qeb
