/*
 * Measures two workloads in alternating bursts and condenses the rounds into median rates and a
 * median ratio with its range. compareInterleaved first finds how many calls fill a burst, then
 * keeps those counts fixed while burstRate times every round. Two helpers serve the benchmarks'
 * main functions: one takes the burst settings out of the command line, the other finds a label
 * for the machine. Nothing is kept between calls.
 */
#include "interleaved.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace qeb::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Calls the workload until `seconds` have passed; returns how many calls.
long callsFilling(const Workload& w, double seconds) {
  // The loop tests the time after the call, so the count is at least 1 even when one call outlasts
  // the burst.
  long calls = 0;
  const Clock::time_point start = Clock::now();
  do {
    w.call();
    ++calls;
  } while (secondsOf(Clock::now() - start) < seconds);
  return calls;
}

// MB/s of one burst of `calls` calls.
double burstRate(const Workload& w, long calls) {
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < calls; ++i) w.call();
  const double seconds = secondsOf(Clock::now() - start);
  // For example, 100 calls of 20,480 bytes in 0.004 s give 512 MB/s. The floor of a nanosecond
  // avoids dividing by zero if the clock shows no progress.
  return static_cast<double>(w.bytes) * static_cast<double>(calls) / std::max(seconds, 1e-9) / 1e6;
}

// Sorts its own copy, so the caller's rounds keep their order. It needs at least one value; an
// even count gives the mean of the middle two.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

Comparison compareInterleaved(const Workload& a, const Workload& b, const InterleaveSettings& settings) {
  // The counting bursts also warm the caches and the branch predictors.
  const long callsA = callsFilling(a, settings.burstSeconds);
  const long callsB = callsFilling(b, settings.burstSeconds);
  std::vector<double> ratios, ratesA, ratesB;
  for (int round = 0; round < settings.rounds; ++round) {
    double rateA = 0, rateB = 0;
    if (round % 2 == 0) {
      rateA = burstRate(a, callsA);
      rateB = burstRate(b, callsB);
    } else {
      rateB = burstRate(b, callsB);
      rateA = burstRate(a, callsA);
    }
    // The ratio is formed within the round, before any median is taken, so c.ratio can differ from
    // c.rateA / c.rateB.
    ratios.push_back(rateA / std::max(rateB, 1e-12));
    ratesA.push_back(rateA);
    ratesB.push_back(rateB);
  }
  Comparison c;
  c.ratio = median(ratios);
  c.lowest = *std::min_element(ratios.begin(), ratios.end());
  c.highest = *std::max_element(ratios.begin(), ratios.end());
  c.rateA = median(ratesA);
  c.rateB = median(ratesB);
  return c;
}

std::string machineName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // Only the first such line is used. Systems without this file or this field fall through to
    // the generic label.
    if (line.rfind("model name", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    std::size_t start = line.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? std::string("this machine") : line.substr(start);
  }
  return "this machine";
}

bool takeInterleaveFlags(int& argc, char** argv, InterleaveSettings& settings) {
  int kept = 1;
  bool good = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--rounds=", 9) == 0) {
      const int rounds = std::atoi(arg + 9);
      // atoi gives 0 for text that is not a number, so that is refused here too. The setting keeps
      // its earlier value and parsing goes on.
      if (rounds < 1) good = false;
      else settings.rounds = rounds;
    } else if (std::strncmp(arg, "--burst-ms=", 11) == 0) {
      const double ms = std::atof(arg + 11);
      if (ms <= 0) good = false;
      else settings.burstSeconds = ms / 1000;
    } else {
      // Kept arguments move down in place and in order. kept never passes i, so no argument is
      // overwritten before it is read.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return good;
}

}  // namespace qeb::bench
