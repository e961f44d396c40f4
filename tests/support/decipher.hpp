#pragma once
// Container bodies deciphered straight through the cascade, for scenarios
// that check qeb's output without running qeb again.
#include "container/key.hpp"
#include "support/files.hpp"

namespace qeb::test {

// Deciphers whole blocks of `data` in place with the key's schedules for one
// choice of ciphers, chaining and FEAL-N rounds (IDEA with 8 rounds).
void decipherInPlace(const Key& key, unsigned mask, int chain, int rounds, Bytes& data);

}  // namespace qeb::test
