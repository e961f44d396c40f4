#include "cipher/cascade.hpp"

#include <algorithm>
#include <cassert>

#include "cipher/wipe.hpp"

namespace qeb {
namespace {

// What a pass over the buffer needs, worked out once per call.
struct Stages {
  const Cascade& cascade;
  bool feal, des, idea;
  DesRoundKeys desRounds;

  explicit Stages(const Cascade& c)
      : cascade(c),
        feal((c.mask & kCipherFeal) != 0),
        des((c.mask & kCipherDes) != 0),
        idea((c.mask & kCipherIdea) != 0) {
    assert(!feal || c.feal != nullptr);
    assert(!des || c.des != nullptr);
    assert(!idea || c.idea != nullptr);
    if (des) desPrepareRounds(*c.des, desRounds);
  }
  ~Stages() { secureWipeObject(desRounds); }
  Stages(const Stages&) = delete;
  Stages& operator=(const Stages&) = delete;

  // The whole cascade as one block cipher, over `count` blocks in ECB.
  void run(CascadeDirection direction, std::uint8_t* data, std::size_t count) const {
    if (direction == CascadeDirection::encrypt) {
      if (feal) fealBlocks(cascade.fealRounds, data, count, *cascade.feal);
      if (des) desRunBlocks(desRounds, data, count);
      if (idea) ideaBlocks(kIdeaRounds, data, count, *cascade.idea);
    } else {
      if (idea) ideaBlocks(kIdeaRounds, data, count, *cascade.idea);
      if (des) desRunBlocks(desRounds, data, count);
      if (feal) fealBlocks(cascade.fealRounds, data, count, *cascade.feal);
    }
  }
};

inline void xorBlock(std::uint8_t* target, const std::uint8_t* source) {
  for (std::size_t i = 0; i < 8; ++i) target[i] = static_cast<std::uint8_t>(target[i] ^ source[i]);
}

}  // namespace

void runCascade(const Cascade& cascade, CascadeDirection direction, int chainMode,
                std::span<std::uint8_t, 8> chainValue, std::uint8_t* data, std::size_t count) {
  if ((chainMode != kChainEcb && chainMode != kChainCbc) || count == 0) return;
  const Stages stages(cascade);

  if (chainMode == kChainEcb) {
    stages.run(direction, data, count);
    return;
  }

  std::uint8_t* chain = chainValue.data();
  if (direction == CascadeDirection::encrypt) {
    // Each block's input depends on the previous ciphertext: one at a time.
    for (std::size_t i = 0; i < count; ++i) {
      std::uint8_t* block = data + 8 * i;
      xorBlock(block, chain);
      stages.run(direction, block, 1);
      std::copy(block, block + 8, chain);
    }
    return;
  }

  // Deciphering does not depend on earlier results, so whole runs of blocks
  // go through the cascade at once; their ciphertext is kept aside for the
  // chaining that follows.
  constexpr std::size_t kRun = 64;
  std::uint8_t saved[8 * kRun];
  for (std::size_t start = 0; start < count; start += kRun) {
    const std::size_t n = std::min(kRun, count - start);
    std::uint8_t* run = data + 8 * start;
    std::copy(run, run + 8 * n, saved);
    stages.run(direction, run, n);
    xorBlock(run, chain);
    for (std::size_t i = 1; i < n; ++i) xorBlock(run + 8 * i, saved + 8 * (i - 1));
    std::copy(saved + 8 * (n - 1), saved + 8 * n, chain);
  }
}

}  // namespace qeb
