// Bitsliced DES in plain 64-bit words: 64 blocks per group, on any processor.
#include <cstddef>
#include <cstdint>

#include "cipher/bytes.hpp"
#include "cipher/des.hpp"
#include "cipher/des_bitslice.hpp"
#include "cipher/des_sliced.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

struct Word {
  std::uint64_t v;

  using Key = Word;
  static constexpr std::size_t kLanes = 1;

  static Word broadcast(std::uint64_t pattern) { return {pattern}; }
  static Word keyFromBit(std::uint32_t bit) { return {0 - std::uint64_t{bit}}; }
  static Word fromKey(Word key) { return key; }
  template <int S>
  static Word shr(Word a) {
    return {a.v >> S};
  }
  template <int S>
  static Word shl(Word a) {
    return {a.v << S};
  }
  // Byte i of the block in bits 8i..8i+7, whatever the machine's byte order.
  static Word load(const std::uint8_t* p) {
    return {std::uint64_t{load32_le(p)} | (std::uint64_t{load32_le(p + 4)} << 32)};
  }
  static void store(std::uint8_t* p, Word w) {
    store32_le(p, static_cast<std::uint32_t>(w.v));
    store32_le(p + 4, static_cast<std::uint32_t>(w.v >> 32));
  }
};

inline Word operator^(Word a, Word b) { return {a.v ^ b.v}; }
inline Word operator&(Word a, Word b) { return {a.v & b.v}; }
inline Word operator|(Word a, Word b) { return {a.v | b.v}; }
inline Word operator~(Word a) { return {~a.v}; }
inline Word andNot(Word a, Word b) { return {a.v & ~b.v}; }

constexpr std::size_t kGroupBlocks = 64 * Word::kLanes;

}  // namespace

void desSlicedBlocksPortable(const DesSchedule& schedule, std::uint8_t* blocks, std::size_t count) {
  const std::size_t groups = count / kGroupBlocks;
  if (groups > 0) {
    des_bitslice::SlicedKeys<Word> keys;
    des_bitslice::expandKeys(schedule, keys);
    des_bitslice::runGroups(keys, blocks, groups);
    secureWipeObject(keys);
  }
  const std::size_t done = groups * kGroupBlocks;
  if (done < count) desBlocks(blocks + 8 * done, count - done, schedule);
}

}  // namespace qeb
