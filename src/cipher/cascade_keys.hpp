#pragma once
// The keys of the file cascade for one direction: the schedules of the
// ciphers the mask selects, in the order for that direction, and the forms
// the many-block and chained paths take them in, all built at once from
// the key and wiped when the record goes out of scope. It is never copied.
#include <cstdint>
#include <span>

#include "cipher/des.hpp"
#include "cipher/des_chain.hpp"
#include "cipher/feal.hpp"
#include "cipher/idea.hpp"
#include "cipher/lanes.hpp"

namespace qeb {

inline constexpr unsigned kCipherFeal = 1;
inline constexpr unsigned kCipherDes = 2;
inline constexpr unsigned kCipherIdea = 4;

enum class CascadeDirection { encrypt, decrypt };

struct CascadeKeys {
  // FEAL-N and DES take key bytes 0-7, IDEA all 16. Only the low three
  // bits of `mask` count (bit 0 FEAL-N, bit 1 DES, bit 2 IDEA); when
  // FEAL-N is selected `fealRounds` must satisfy fealRoundsDefined.
  CascadeKeys(std::span<const std::uint8_t, 16> key, int fealRounds, unsigned mask, CascadeDirection direction);
  ~CascadeKeys();
  CascadeKeys(const CascadeKeys&) = delete;
  CascadeKeys& operator=(const CascadeKeys&) = delete;

  bool feal() const { return (mask & kCipherFeal) != 0; }
  bool des() const { return (mask & kCipherDes) != 0; }
  bool idea() const { return (mask & kCipherIdea) != 0; }

  unsigned mask;
  int fealRounds;
  CascadeDirection direction;

  FealSchedule fealSchedule{};
  DesSchedule desSchedule{};
  IdeaSchedule ideaSchedule{};
  IdeaChainKeys ideaChain{};  // the chained rounds of CBC encryption
  DesRoundKeys desRounds{};   // the table-driven DES rounds
  DesChainKeys desChain{};    // the chained rounds of CBC encryption
  // Filled (and wiped) only for the ciphers the mask selects, never read
  // for the others: some 20 KiB a file need not write twice for nothing.
  FealLanes fealLanes;
  IdeaLanes ideaLanes;
  DesSlicedKeys desSlices;
};

}  // namespace qeb
