/*
 * Overwrites the check value and key before their storage is released.
 */
#include "container/run_key.hpp"

#include "cipher/wipe.hpp"

namespace qeb {

RunKey::~RunKey() {
  secureWipeObject(keyCheck);
  secureWipeObject(key);
}

}  // namespace qeb
