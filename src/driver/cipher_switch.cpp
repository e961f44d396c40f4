#include "driver/cipher_switch.hpp"

#include <optional>

#include "cipher/cipher_path.hpp"

namespace qeb {

void applyCipherPathSwitch(const char* value) {
  if (value == nullptr) return;
  if (const std::optional<CipherPath> path = parseCipherPath(value)) selectCipherPath(*path);
}

}  // namespace qeb
