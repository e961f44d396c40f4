#pragma once
// DES one block at a time for a chain, where each block waits for the one
// before it (CBC encryption). The rounds keep each half in the form the
// S-boxes take it, expanded into their eight six-bit input groups, so that
// a round is its eight table look-ups and the exclusive ors that join
// them, with no shift or rotation between one round and the next; the
// permutations at either end are look-ups as well.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/des.hpp"

namespace qeb {

// A schedule's round keys for the chained rounds. Each round's 48 bits are
// one word of the eight S-box input groups (boxes 1, 3, 5, 7 in the high
// half, 2, 4, 6, 8 in the low), six bits at the top of each byte. A round
// adds to the half two rounds back both that round's key and the next
// one's, so `steps` holds round 1's key, then the XOR of the keys two
// rounds apart; `last` holds the keys of rounds 14, 15 and 16. Key
// material, to be wiped after use.
struct DesChainKeys {
  std::array<std::uint64_t, 17> steps{};
  std::array<std::uint64_t, 3> last{};
};

void desPrepareChain(const DesSchedule& schedule, DesChainKeys& keys);

// One block as a big-endian 64-bit value (byte 0 the most significant): the
// bytes of desBlock under the schedule the keys came from.
std::uint64_t desChainBlock(const DesChainKeys& keys, std::uint64_t block);

// CBC encryption of `count` blocks in place: each block is XORed with the
// chain value before it is enciphered, and its ciphertext becomes the next
// chain value. `chainValue` is read first and holds the last ciphertext
// block afterwards (unchanged when count is 0), so consecutive calls chain
// on. The chain is carried in the expanded halves of the rounds: the
// permutations are linear, so the initial permutation of a block XORed
// with the previous ciphertext is that of the block XORed with the
// previous rounds' last halves, and neither permutation lies on the serial
// path from one block to the next.
void desRunCbcEncrypt(const DesChainKeys& keys, std::span<std::uint8_t, 8> chainValue, std::uint8_t* blocks,
                      std::size_t count);

}  // namespace qeb
