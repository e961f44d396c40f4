/*
 * Runs a buffer through the decrypting cascade, starting from a chain value of zeros.
 */
#include "support/decipher.hpp"

#include <array>
#include <span>

#include "cipher/cascade.hpp"

namespace qeb::test {

void decipherInPlace(const Key& key, unsigned mask, int chain, int rounds, Bytes& data) {
  const CascadeKeys keys(key, rounds, mask, CascadeDirection::decrypt);
  std::array<std::uint8_t, 8> chainValue{};
  // Counts whole blocks only: 20 bytes give 2, and the last 4 are not counted in.
  runCascade(keys, chain, chainValue, data.data(), data.size() / 8);
}

}  // namespace qeb::test
