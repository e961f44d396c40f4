#include "cipher/wipe.hpp"

namespace qeb {

void secureWipe(void* data, std::size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
  // Keeps the stores ordered before any later release of the memory.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

void secureWipeString(std::string& text) {
  text.resize(text.capacity());
  secureWipe(text.data(), text.size());
  text.clear();
}

}  // namespace qeb
