// Throughput of the ciphers over one chunk of the cipher pass (20,480
// bytes) in ECB and CBC, both directions, on every cipher path this
// processor has, and the cost of the key schedules (Google Benchmark); then
// each cipher against other libraries' DES and IDEA and a copy of the same
// buffer, interleaved: short bursts of ours and of the peer in turn, the
// median of the per-round ratios.
//
//   build/release/bench/qeb_cipher_bench [--rounds=21] [--burst-ms=4]
//       [--benchmark_filter=REGEX] [--benchmark_repetitions=3]
//
// --benchmark_filter=- leaves out the per-function timings and runs the
// interleaved comparisons alone. Rates are MB/s (10^6 bytes per second) and
// hold for the machine named beside them; the ratios are what carries
// from one machine to another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cipher/cascade.hpp"
#include "cipher/cascade_keys.hpp"
#include "cipher/cipher_path.hpp"
#include "interleaved.hpp"
#include "peers.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using namespace qeb;
using qeb::bench::PeerMode;

constexpr std::size_t kChunk = 20480;

constexpr std::array<std::uint8_t, 16> kKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

std::span<const std::uint8_t, 8> key8() { return std::span<const std::uint8_t, 8>(kKey.data(), 8); }

struct Mode {
  const char* name;
  int chainMode;
  CascadeDirection direction;
  PeerMode peer;
};
constexpr Mode kModes[] = {
    {"ECB enc", kChainEcb, CascadeDirection::encrypt, PeerMode::ecbEncrypt},
    {"ECB dec", kChainEcb, CascadeDirection::decrypt, PeerMode::ecbDecrypt},
    {"CBC enc", kChainCbc, CascadeDirection::encrypt, PeerMode::cbcEncrypt},
    {"CBC dec", kChainCbc, CascadeDirection::decrypt, PeerMode::cbcDecrypt},
};

struct Cipher {
  const char* name;
  unsigned mask;
  int fealRounds;
};
constexpr Cipher kCiphers[] = {
    {"FEAL-8", kCipherFeal, 8},
    {"FEAL-32", kCipherFeal, 32},
    {"DES", kCipherDes, 8},
    {"IDEA", kCipherIdea, 8},
    {"FEAL-8+DES+IDEA", kCipherFeal | kCipherDes | kCipherIdea, 8},
};

const Cipher* cipherNamed(const std::string& name) {
  for (const Cipher& c : kCiphers)
    if (name == c.name) return &c;
  return nullptr;
}

std::vector<std::uint8_t> chunkData() {
  std::vector<std::uint8_t> data(kChunk);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131);
  return data;
}

// All key building of this benchmark is here.
std::unique_ptr<CascadeKeys> keyCascade(const Cipher& cipher, CascadeDirection direction) {
  return std::make_unique<CascadeKeys>(kKey, cipher.fealRounds, cipher.mask, direction);
}

// One chunk through our cascade per call, the CBC chain carried on.
struct OurChunk {
  std::unique_ptr<CascadeKeys> keyed;
  Mode mode;
  std::vector<std::uint8_t> data = chunkData();
  std::array<std::uint8_t, 8> chain{};
  OurChunk(const Cipher& cipher, const Mode& m) : keyed(keyCascade(cipher, m.direction)), mode(m) {}
  void run() { runCascade(*keyed, mode.chainMode, chain, data.data(), kChunk / 8); }
};

// ---- Per-function timings (Google Benchmark) -------------------------------

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kChunk));
}

void ours(benchmark::State& state, Cipher cipher, Mode mode, CipherPath path) {
  if (!cipherPathAvailable(path)) {
    state.SkipWithError("the processor lacks this path");
    return;
  }
  selectCipherPath(path);
  OurChunk chunk(cipher, mode);
  for (auto _ : state) {
    chunk.run();
    benchmark::DoNotOptimize(chunk.data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
  selectCipherPath(bestCipherPath());
}

void copyOnce(std::uint8_t* to, const std::uint8_t* from) {
  benchmark::DoNotOptimize(from);
  std::memcpy(to, from, kChunk);
  benchmark::DoNotOptimize(to);
  benchmark::ClobberMemory();
}

void copy(benchmark::State& state) {
  std::vector<std::uint8_t> source = chunkData();
  std::vector<std::uint8_t> target(kChunk);
  for (auto _ : state) copyOnce(target.data(), source.data());
  setBytes(state);
}

// The same copy by 16-byte register moves: the C library's memcpy takes a
// string-instruction path for buffers of this size, which some processors
// (and virtual machines) run far below their memory bandwidth; this shows
// the rate of plain loads and stores beside it.
#if defined(__SSE2__)
__attribute__((noinline)) void copyByRegisters(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
  for (std::size_t i = 0; i + 16 <= size; i += 16)
    _mm_storeu_si128(static_cast<__m128i*>(static_cast<void*>(to + i)),
                     _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(from + i))));
}

void registerCopyOnce(std::uint8_t* to, const std::uint8_t* from) {
  benchmark::DoNotOptimize(from);
  copyByRegisters(to, from, kChunk);
  benchmark::DoNotOptimize(to);
  benchmark::ClobberMemory();
}

void registerCopy(benchmark::State& state) {
  std::vector<std::uint8_t> source = chunkData();
  std::vector<std::uint8_t> target(kChunk);
  for (auto _ : state) registerCopyOnce(target.data(), source.data());
  setBytes(state);
}
#endif

void fealSchedule(benchmark::State& state, int rounds, int direction) {
  FealSchedule schedule{};
  for (auto _ : state) {
    fealKeySchedule(rounds, direction, key8(), schedule);
    benchmark::DoNotOptimize(schedule.data());
    benchmark::ClobberMemory();
  }
}

void desSchedule(benchmark::State& state, int direction) {
  DesSchedule schedule;
  for (auto _ : state) {
    desKeySchedule(direction, key8(), schedule);
    benchmark::DoNotOptimize(&schedule);
    benchmark::ClobberMemory();
  }
}

void ideaSchedule(benchmark::State& state, int direction) {
  IdeaSchedule schedule{};
  for (auto _ : state) {
    ideaKeySchedule(kIdeaRounds, direction, kKey, schedule);
    benchmark::DoNotOptimize(schedule.data());
    benchmark::ClobberMemory();
  }
}

std::string oursName(const Cipher& c, const Mode& m, CipherPath path) {
  return std::string("qeb/").append(c.name).append("/").append(m.name).append("/").append(cipherPathName(path));
}

void registerAll() {
  for (const Cipher& c : kCiphers)
    for (const Mode& m : kModes)
      for (CipherPath path : kCipherPaths) benchmark::RegisterBenchmark(oursName(c, m, path).c_str(), ours, c, m, path);
  benchmark::RegisterBenchmark("memcpy/20480", copy);
#if defined(__SSE2__)
  benchmark::RegisterBenchmark("copy by 16-byte moves/20480", registerCopy);
#endif

  for (int rounds : {8, 32, 64}) {
    for (int direction : {0, 1}) {
      const std::string name = "schedule/FEAL-" + std::to_string(rounds) + (direction == 0 ? "/encrypt" : "/decrypt");
      benchmark::RegisterBenchmark(name.c_str(), fealSchedule, rounds, direction);
    }
  }
  for (int direction : {0, 1}) {
    const char* suffix = direction == 0 ? "/encrypt" : "/decrypt";
    benchmark::RegisterBenchmark((std::string("schedule/DES") + suffix).c_str(), desSchedule, direction);
    benchmark::RegisterBenchmark((std::string("schedule/IDEA") + suffix).c_str(), ideaSchedule, direction);
  }
}

// The console report as usual, and each run's rate kept for the table.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the best repetition counts: the others
    // were slowed by something else on the machine.
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      double& best = megabytes[run.benchmark_name()];
      best = std::max(best, rate->second.value / 1e6);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> megabytes;  // MB/s by benchmark name
};

void printPathTable(const Collector& c, const std::string& machine) {
  bool any = false;
  for (const auto& entry : c.megabytes) any = any || entry.first.rfind("qeb/", 0) == 0;
  if (!any) return;
  std::printf("\nMB/s over one 20,480-byte chunk on %s; best path here: %s\n\n", machine.c_str(),
              cipherPathName(bestCipherPath()));
  std::printf("%-18s %-8s", "cipher", "mode");
  for (CipherPath path : kCipherPaths) std::printf(" %10s", cipherPathName(path));
  std::printf("\n");
  for (const Cipher& cipher : kCiphers) {
    for (const Mode& m : kModes) {
      std::printf("%-18s %-8s", cipher.name, m.name);
      for (CipherPath path : kCipherPaths) {
        const auto found = c.megabytes.find(oursName(cipher, m, path));
        if (found != c.megabytes.end()) std::printf(" %10.0f", found->second);
        else std::printf(" %10s", "-");
      }
      std::printf("\n");
    }
  }
}

// ---- Interleaved comparisons ----------------------------------------------

// What one of ours is measured against: a peer library's cipher in the
// same mode, or a copy of the chunk.
struct Yardstick {
  std::string label;
  bench::Workload workload;
  std::shared_ptr<void> state;  // keeps the workload's buffers alive
};

Yardstick peerYardstick(const bench::Peer& p, const Mode& m) {
  struct State {
    std::unique_ptr<bench::PeerCipher> cipher;
    std::vector<std::uint8_t> data = chunkData();
  };
  auto s = std::make_shared<State>();
  s->cipher = p.make(m.peer, kKey.data());
  State* raw = s.get();
  return {p.library + " " + p.cipher, {[raw] { raw->cipher->run(raw->data.data(), raw->data.size()); }, kChunk}, s};
}

Yardstick copyYardstick(const char* label, void (*once)(std::uint8_t*, const std::uint8_t*)) {
  struct State {
    std::vector<std::uint8_t> source = chunkData();
    std::vector<std::uint8_t> target = std::vector<std::uint8_t>(kChunk);
  };
  auto s = std::make_shared<State>();
  State* raw = s.get();
  return {label, {[raw, once] { once(raw->target.data(), raw->source.data()); }, kChunk}, s};
}

// Whether the peer gives the bytes our cascade gives for the same key and
// chunk: a peer computing something else would not be a measure.
bool sameBytes(const bench::Peer& p, const Cipher& cipher, const Mode& m) {
  OurChunk ourChunk(cipher, m);
  ourChunk.run();
  auto peer = p.make(m.peer, kKey.data());
  std::vector<std::uint8_t> theirs = chunkData();
  peer->run(theirs.data(), theirs.size());
  return theirs == ourChunk.data;
}

struct Row {
  std::string cipher, mode, against;
  std::map<CipherPath, bench::Comparison> byPath;
};

std::vector<Row> runComparisons(const std::vector<bench::Peer>& peers, const bench::InterleaveSettings& settings) {
  struct Planned {
    const Cipher* cipher;
    Mode mode;
    Yardstick yardstick;
  };
  std::vector<Planned> plan;
  for (const bench::Peer& p : peers) {
    const Cipher* cipher = cipherNamed(p.cipher);
    if (cipher == nullptr) continue;
    for (const Mode& m : kModes) {
      if (!sameBytes(p, *cipher, m)) {
        std::printf("%s %s %s gives other bytes than ours: left out\n", p.library.c_str(), p.cipher.c_str(), m.name);
        continue;
      }
      plan.push_back({cipher, m, peerYardstick(p, m)});
    }
  }
  const Cipher& feal8 = kCiphers[0];
  for (int m = 0; m < 2; ++m) {
    plan.push_back({&feal8, kModes[m], copyYardstick("memcpy", copyOnce)});
#if defined(__SSE2__)
    plan.push_back({&feal8, kModes[m], copyYardstick("16-byte moves", registerCopyOnce)});
#endif
  }

  std::vector<Row> rows;
  for (const Planned& planned : plan) {
    Row row{planned.cipher->name, planned.mode.name, planned.yardstick.label, {}};
    for (CipherPath path : kCipherPaths) {
      if (!cipherPathAvailable(path)) continue;
      selectCipherPath(path);
      OurChunk chunk(*planned.cipher, planned.mode);
      const bench::Workload ourWork{[&chunk] { chunk.run(); }, kChunk};
      row.byPath[path] = bench::compareInterleaved(ourWork, planned.yardstick.workload, settings);
    }
    selectCipherPath(bestCipherPath());
    rows.push_back(row);
    std::fflush(stdout);
  }
  return rows;
}

void printComparisons(const std::vector<Row>& rows, const bench::InterleaveSettings& settings,
                      const std::string& machine) {
  std::printf(
      "\nOurs against each peer, interleaved: %d rounds of bursts of about %.0f ms each,\n"
      "the median of the per-round ratios of rates (lowest-highest round)\n\n",
      settings.rounds, settings.burstSeconds * 1000);
  std::printf("%-8s %-8s %-14s", "ours", "mode", "against");
  for (CipherPath path : kCipherPaths)
    if (cipherPathAvailable(path)) std::printf(" %20s", cipherPathName(path));
  std::printf("\n");
  for (const Row& row : rows) {
    std::printf("%-8s %-8s %-14s", row.cipher.c_str(), row.mode.c_str(), row.against.c_str());
    for (const auto& [path, c] : row.byPath) {
      char cell[64];
      std::snprintf(cell, sizeof cell, "%.2fx (%.2f-%.2f)", c.ratio, c.lowest, c.highest);
      std::printf(" %20s", cell);
    }
    std::printf("\n");
  }

  std::printf("\nMB/s on %s, medians of the same bursts (these hold for this machine only)\n\n", machine.c_str());
  std::printf("%-8s %-8s %-14s %10s", "ours", "mode", "against", "peer");
  for (CipherPath path : kCipherPaths)
    if (cipherPathAvailable(path)) std::printf(" %10s", cipherPathName(path));
  std::printf("\n");
  for (const Row& row : rows) {
    // The yardstick ran beside every path; the median of its medians.
    std::vector<double> theirs;
    for (const auto& entry : row.byPath) theirs.push_back(entry.second.rateB);
    std::sort(theirs.begin(), theirs.end());
    std::printf("%-8s %-8s %-14s %10.0f", row.cipher.c_str(), row.mode.c_str(), row.against.c_str(),
                theirs.empty() ? 0.0 : theirs[theirs.size() / 2]);
    for (const auto& entry : row.byPath) std::printf(" %10.0f", entry.second.rateA);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::InterleaveSettings settings;
  if (!bench::takeInterleaveFlags(argc, argv, settings)) {
    std::fputs("--rounds= takes a count of at least 1, --burst-ms= a positive number\n", stderr);
    return 1;
  }
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string machine = bench::machineName();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  printPathTable(collector, machine);
  const std::vector<Row> rows = runComparisons(bench::availablePeers(), settings);
  printComparisons(rows, settings, machine);
  benchmark::Shutdown();
  return 0;
}
