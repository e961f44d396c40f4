#include "cipher/cascade.hpp"

#include <algorithm>
#include <cstring>

#include "cipher/bytes.hpp"
#include "cipher/des_chain_rounds.hpp"
#include "cipher/feal_chain_rounds.hpp"
#include "cipher/path_blocks.hpp"
#include "cipher/wipe.hpp"

namespace qeb {
namespace {

// The keys and the path of one call.
struct Stages {
  const CascadeKeys& keys;
  CipherPath path;

  void runFeal(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    fealBlocksOn(path, keys, in, out, count);
  }
  void runDes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    desBlocksOn(path, keys, in, out, count);
  }
  void runIdea(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    ideaBlocksOn(path, keys, in, out, count);
  }

  // The whole cascade as one block cipher over `count` blocks in ECB, from
  // `in` to `out` (the same buffer, or apart): the first stage reads `in`,
  // the others work in place in `out`.
  void run(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    const std::uint8_t* from = in;
    auto stage = [&](bool selected, void (Stages::*cipher)(const std::uint8_t*, std::uint8_t*, std::size_t) const) {
      if (!selected) return;
      (this->*cipher)(from, out, count);
      from = out;
    };
    if (keys.direction == CascadeDirection::encrypt) {
      stage(keys.feal(), &Stages::runFeal);
      stage(keys.des(), &Stages::runDes);
      stage(keys.idea(), &Stages::runIdea);
    } else {
      stage(keys.idea(), &Stages::runIdea);
      stage(keys.des(), &Stages::runDes);
      stage(keys.feal(), &Stages::runFeal);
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

// CBC encryption: each block's input depends on the previous ciphertext, so
// the blocks go one at a time through the single-block forms, their keys
// checked once for the buffer.
void encryptChain(const CascadeKeys& keys, std::span<std::uint8_t, 8> chainValue, std::uint8_t* data,
                  std::size_t count) {
  if (keys.des() && !keys.feal() && !keys.idea()) {
    // DES alone: its own chain keeps the permutations off the serial path.
    desRunCbcEncrypt(keys.desChain, chainValue, data, count);
    return;
  }
  FealChainKeys feal;
  const bool useFeal = keys.feal() && fealChainKeys(keys.fealRounds, keys.fealSchedule, feal);
  // Read once: the blocks written below could, for all the compiler knows,
  // be the keys' own memory.
  const bool useDes = keys.des();
  const bool useIdea = keys.idea();
  const IdeaChainKeys& idea = keys.ideaChain;
  const DesChainKeys& desChain = keys.desChain;
  // The block stays in registers from the XOR to the last cipher; from
  // FEAL-N to DES as FEAL-N leaves it, byte by byte, unpacked.
  std::uint64_t chain = load64_be(chainValue.data());
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* block = data + 8 * i;
    std::uint64_t value = load64_be(block) ^ chain;
    if (useFeal && useDes) {
      std::uint32_t bytes[8];
      feal_chain::chainBytes(feal, value, bytes);
      value = des_chain::chainBlockFromBytes(desChain, bytes);
    } else if (useFeal) {
      value = fealChainBlock(feal, value);
    } else if (useDes) {
      value = desChainBlock(desChain, value);
    }
    if (useIdea) value = ideaChainBlock(idea, value);
    store64_be(block, value);
    chain = value;
  }
  store64_be(chainValue.data(), chain);
}

// CBC decryption of a run whose blocks are already deciphered into
// `deciphered`: each plaintext is its deciphered block XOR the preceding
// ciphertext, the first one XOR the chaining value. Going from the last
// block to the first, every ciphertext is still in place when it is needed,
// four blocks at a time. Returns the new chaining value, the run's last
// ciphertext.
std::uint64_t unchainRun(std::uint8_t* run, const std::uint8_t* deciphered, std::size_t n, std::uint64_t chain) {
  const std::uint64_t last = loadBlock(run + 8 * (n - 1));
  std::size_t i = n;  // blocks i .. n-1 are done
  for (; i >= 5; i -= 4) {
    std::uint64_t previous[4], plain[4];
    std::memcpy(previous, run + 8 * (i - 5), sizeof previous);
    std::memcpy(plain, deciphered + 8 * (i - 4), sizeof plain);
    for (std::size_t k = 0; k < 4; ++k) plain[k] ^= previous[k];
    std::memcpy(run + 8 * (i - 4), plain, sizeof plain);
  }
  for (; i >= 2; --i) storeBlock(run + 8 * (i - 1), loadBlock(deciphered + 8 * (i - 1)) ^ loadBlock(run + 8 * (i - 2)));
  storeBlock(run, loadBlock(deciphered) ^ chain);
  return last;
}

}  // namespace

void runCascade(const CascadeKeys& keys, int chainMode, std::span<std::uint8_t, 8> chainValue, std::uint8_t* data,
                std::size_t count) {
  if ((chainMode != kChainEcb && chainMode != kChainCbc) || count == 0) return;
  const Stages stages{keys, activeCipherPath()};

  if (chainMode == kChainEcb) {
    stages.run(data, data, count);
    return;
  }

  if (keys.direction == CascadeDirection::encrypt) {
    encryptChain(keys, chainValue, data, count);
  } else {
    // The chaining value as one word: exclusive-or does not care about the
    // byte order.
    std::uint64_t chain = loadBlock(chainValue.data());
    std::uint8_t deciphered[8 * kCbcRun];
    for (std::size_t start = 0; start < count; start += kCbcRun) {
      const std::size_t n = std::min(kCbcRun, count - start);
      stages.run(data + 8 * start, deciphered, n);
      chain = unchainRun(data + 8 * start, deciphered, n, chain);
    }
    secureWipe(deciphered, sizeof deciphered);
    storeBlock(chainValue.data(), chain);
  }
}

}  // namespace qeb
