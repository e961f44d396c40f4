#include "cipher/cascade.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "cipher/path_blocks.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

// What a pass over the buffer needs, worked out once per call.
struct Stages {
  const Cascade& cascade;
  CipherPath path;
  bool feal, des, idea;
  DesRoundKeys desRounds;

  Stages(const Cascade& c, CipherPath p)
      : cascade(c),
        path(p),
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

  void runFeal(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    fealBlocksOn(path, cascade.fealRounds, *cascade.feal, in, out, count);
  }
  void runIdea(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    ideaBlocksOn(path, *cascade.idea, in, out, count);
  }
  // DES works in place only: the blocks are moved first when asked for
  // elsewhere.
  void runDes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    if (in != out) std::memcpy(out, in, 8 * count);
    desRunBlocks(desRounds, out, count);
  }

  // The whole cascade as one block cipher over `count` blocks in ECB, from
  // `in` to `out` (the same buffer, or apart): the first stage reads `in`,
  // the others work in place in `out`.
  void run(CascadeDirection direction, const std::uint8_t* in, std::uint8_t* out,
           std::size_t count) const {
    const std::uint8_t* from = in;
    auto stage = [&](bool selected, void (Stages::*cipher)(const std::uint8_t*, std::uint8_t*,
                                                           std::size_t) const) {
      if (!selected) return;
      (this->*cipher)(from, out, count);
      from = out;
    };
    if (direction == CascadeDirection::encrypt) {
      stage(feal, &Stages::runFeal);
      stage(des, &Stages::runDes);
      stage(idea, &Stages::runIdea);
    } else {
      stage(idea, &Stages::runIdea);
      stage(des, &Stages::runDes);
      stage(feal, &Stages::runFeal);
    }
    if (from != out) std::memcpy(out, in, 8 * count);  // no cipher selected
  }
};

inline std::uint64_t loadBlock(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void storeBlock(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// Blocks deciphered at once in CBC decryption: a whole number of the wide
// groups of every path, small enough to stay in the first-level cache.
constexpr std::size_t kCbcRun = 512;

}  // namespace

void runCascade(const Cascade& cascade, CascadeDirection direction, int chainMode,
                std::span<std::uint8_t, 8> chainValue, std::uint8_t* data, std::size_t count) {
  if ((chainMode != kChainEcb && chainMode != kChainCbc) || count == 0) return;
  const Stages stages(cascade, activeCipherPath());

  if (chainMode == kChainEcb) {
    stages.run(direction, data, data, count);
    return;
  }

  // The chaining value as one word: exclusive-or does not care about the
  // byte order.
  std::uint64_t chain = loadBlock(chainValue.data());
  if (direction == CascadeDirection::encrypt) {
    // Each block's input depends on the previous ciphertext: one at a time.
    for (std::size_t i = 0; i < count; ++i) {
      std::uint8_t* block = data + 8 * i;
      storeBlock(block, loadBlock(block) ^ chain);
      stages.run(direction, block, block, 1);
      chain = loadBlock(block);
    }
    storeBlock(chainValue.data(), chain);
    return;
  }

  // Deciphering does not depend on earlier results: a run of blocks is
  // deciphered at once into a small area beside the buffer, and each
  // plaintext is that result XOR the preceding ciphertext, still in place.
  std::uint8_t deciphered[8 * kCbcRun];
  for (std::size_t start = 0; start < count; start += kCbcRun) {
    const std::size_t n = std::min(kCbcRun, count - start);
    std::uint8_t* run = data + 8 * start;
    stages.run(direction, run, deciphered, n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t cipherText = loadBlock(run + 8 * i);
      storeBlock(run + 8 * i, loadBlock(deciphered + 8 * i) ^ chain);
      chain = cipherText;
    }
  }
  secureWipe(deciphered, sizeof deciphered);
  storeBlock(chainValue.data(), chain);
}

}  // namespace qeb
