// CBC encryption is one chain through the file: each block waits for the
// one before, so a pass can go no faster than the cascade's latency for
// one block. This measures CBC encryption per block for every cascade and
// sets the full one (-a7) against the sum of its three ciphers' own
// single-block latencies (each alone in CBC encryption, which is that
// latency plus an exclusive or). Figures are the median of ROUNDS (15)
// rounds of one chunk each, in time-stamp counter ticks (cycles at the
// counter's rate) and nanoseconds per block.
//
//   build/release/bench/qeb_chain_bench [ROUNDS]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cipher/cascade.hpp"
#include "cipher/cascade_keys.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define QEB_HAVE_TSC 1
#endif

namespace {

using namespace qeb;

constexpr std::size_t kBlocks = 20480 / 8;
constexpr std::array<std::uint8_t, 16> kKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

struct PerBlock {
  double ticks = 0;  // time-stamp counter ticks (0 where there is none)
  double ns = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

PerBlock cbcEncryptPerBlock(unsigned mask, int rounds) {
  CascadeKeys keys(kKey, 8, mask, CascadeDirection::encrypt);
  std::vector<std::uint8_t> data(kBlocks * 8, 0x5A);
  std::array<std::uint8_t, 8> chain{};
  std::vector<double> ticks, ns;
  runCascade(keys, kChainCbc, chain, data.data(), kBlocks);  // warm
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
#ifdef QEB_HAVE_TSC
    const unsigned long long t0 = __rdtsc();
#endif
    runCascade(keys, kChainCbc, chain, data.data(), kBlocks);
#ifdef QEB_HAVE_TSC
    ticks.push_back(static_cast<double>(__rdtsc() - t0) / kBlocks);
#endif
    const auto end = std::chrono::steady_clock::now();
    ns.push_back(std::chrono::duration<double, std::nano>(end - start).count() / kBlocks);
  }
  return {ticks.empty() ? 0 : median(ticks), median(ns)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::printf("CBC encryption, per block (median of %d chunks): ticks, ns\n", rounds);
  PerBlock all[8];
  for (unsigned mask = 1; mask <= 7; ++mask) {
    all[mask] = cbcEncryptPerBlock(mask, rounds);
    std::printf("  -a%u  %8.1f ticks  %7.1f ns\n", mask, all[mask].ticks, all[mask].ns);
  }
  const double sumTicks = all[1].ticks + all[2].ticks + all[4].ticks;
  const double sumNs = all[1].ns + all[2].ns + all[4].ns;
  std::printf("sum of the three alone (-a1 + -a2 + -a4): %.1f ticks, %.1f ns\n", sumTicks, sumNs);
  std::printf("-a7 against that sum: %.2f (1.00: the cascade runs at its ciphers' chained latency)\n",
              sumNs > 0 ? all[7].ns / sumNs : 0.0);
  return 0;
}
