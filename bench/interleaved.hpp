#pragma once
// Two workloads timed against each other in one process: short bursts of
// one, then of the other, round after round, and the median of the
// per-round ratios. A machine shared with other work changes speed from
// second to second; a ratio taken within one round, the two bursts a few
// milliseconds apart, sees both at the same speed.
#include <cstddef>
#include <functional>
#include <string>

namespace qeb::bench {

struct InterleaveSettings {
  int rounds = 21;  // odd, so the median is one round's ratio
  double burstSeconds = 0.004;
};

// One call of a workload transforms `bytes` bytes.
struct Workload {
  std::function<void()> call;
  std::size_t bytes = 0;
};

struct Comparison {
  double ratio = 0;  // median over the rounds of (rate of a) / (rate of b)
  double lowest = 0;
  double highest = 0;
  double rateA = 0;  // median MB/s (10^6 bytes per second) of a's bursts
  double rateB = 0;
};

// Each round runs one burst of a and one of b, the order swapped every
// round so neither always runs first; a burst is as many calls as fill
// burstSeconds, counted once for each workload before the rounds.
Comparison compareInterleaved(const Workload& a, const Workload& b, const InterleaveSettings& settings);

// The processor's model name, for labelling absolute rates: they hold for
// that machine only.
std::string machineName();

// Reads --rounds=N and --burst-ms=M out of the arguments, removing them so
// that what is left can go to another parser. Returns false on a bad value.
bool takeInterleaveFlags(int& argc, char** argv, InterleaveSettings& settings);

}  // namespace qeb::bench
