#pragma once
// Overwrites secrets (keys, key texts, schedules) with zeros in a way the
// compiler may not drop as a dead store.
#include <cstddef>
#include <string>

namespace qeb {

void secureWipe(void* data, std::size_t size);

template <typename T>
void secureWipeObject(T& object) {
  secureWipe(&object, sizeof object);
}

// Clears the characters and the spare capacity of a string holding a secret.
void secureWipeString(std::string& text);

}  // namespace qeb
