#include "support/decipher.hpp"

#include <array>
#include <span>

#include "cipher/cascade.hpp"

namespace qeb::test {

void decipherInPlace(const Key& key, unsigned mask, int chain, int rounds, Bytes& data) {
  FealSchedule feal{};
  DesSchedule des{};
  IdeaSchedule idea{};
  std::span<const std::uint8_t, 8> key8(key.data(), 8);
  if (mask & kCipherFeal) fealKeySchedule(rounds, 1, key8, feal);
  if (mask & kCipherDes) desKeySchedule(1, key8, des);
  if (mask & kCipherIdea) ideaKeySchedule(8, 1, key, idea);
  Cascade cascade{mask, rounds, &feal, &des, &idea};
  std::array<std::uint8_t, 8> chainValue{};
  runCascade(cascade, CascadeDirection::decrypt, chain, chainValue, data.data(), data.size() / 8);
}

}  // namespace qeb::test
