#include "cipher/des_chain.hpp"

#include <cstring>

#include "cipher/bytes.hpp"
#include "cipher/des_chain_rounds.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

using namespace des_chain;

// Round key words 0 (bits 1-24) and 1 (25-48) as an expanded word.
Expanded groupsOf(const std::array<std::uint32_t, 2>& key) {
  Expanded e = 0;
  for (int box = 0; box < 8; ++box) {
    const std::uint64_t group = (key[static_cast<std::size_t>(box / 4)] >> (18 - 6 * (box % 4))) & 63u;
    e |= group << (8 * byteOf(box) + 2);
  }
  return e;
}

}  // namespace

void desPrepareChain(const DesSchedule& schedule, DesChainKeys& keys) {
  // k[r] is round r's key; rounds 0 and 17 have none.
  Expanded k[18]{};
  for (std::size_t r = 0; r < 16; ++r) k[r + 1] = groupsOf(schedule.roundKeys[r]);
  keys.steps[0] = k[1];
  for (std::size_t r = 1; r <= 16; ++r) keys.steps[r] = k[r - 1] ^ k[r + 1];
  keys.last = {k[14], k[15], k[16]};
  secureWipeObject(k);
}

std::uint64_t desChainBlock(const DesChainKeys& keys, std::uint64_t block) {
  Expanded previous, current;
  permuteIn(block, keys.steps[0], previous, current);
  rounds(keys, 1, 14, previous, current);
  return lastRoundsOut(keys, previous, current);
}

void desRunCbcEncrypt(const DesChainKeys& keys, std::span<std::uint8_t, 8> chainValue, std::uint8_t* blocks,
                      std::size_t count) {
  if (count == 0) return;
  // The previous ciphertext C is FP(R16 L16), so its initial permutation
  // is R16 L16: the chain enters as the rounds' last halves would leave
  // it, L16 with round 16's key on it.
  Expanded previous, current;
  permuteIn(load64_be(chainValue.data()), keys.last[2], current, previous);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* block = blocks + 8 * i;
    Expanded left, right;
    permuteIn(load64_be(block), keys.steps[0] ^ keys.last[2], left, right);
    const Expanded roundZero = left ^ current;
    current = right ^ previous;
    previous = roundZero;
    rounds(keys, 1, 16, previous, current);
    store64_be(block, permuteOut(keys, previous, current));
  }
  std::memcpy(chainValue.data(), blocks + 8 * (count - 1), 8);
}

}  // namespace qeb
