// Throughput of the ciphers over one chunk of the cipher pass (20,480
// bytes) in ECB and CBC, both directions, on every cipher path this
// processor has, beside other libraries' DES and IDEA and a plain memcpy
// of the same buffer; then a table of MB/s (10^6 bytes per second) and the
// ratios to the peers. Also the cost of the key schedules.
//
//   build/release/bench/qeb_cipher_bench [--benchmark_repetitions=3]
//
// With repetitions the table shows the best of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cipher/cascade.hpp"
#include "cipher/cipher_path.hpp"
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

std::vector<std::uint8_t> chunkData() {
  std::vector<std::uint8_t> data(kChunk);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131);
  return data;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kChunk));
}

void ours(benchmark::State& state, Cipher cipher, Mode mode, CipherPath path) {
  if (!cipherPathAvailable(path)) {
    state.SkipWithError("the processor lacks this path");
    return;
  }
  selectCipherPath(path);
  const CascadeKeys keys(kKey, cipher.fealRounds, cipher.mask, mode.direction);

  std::vector<std::uint8_t> data = chunkData();
  std::array<std::uint8_t, 8> chain{};
  for (auto _ : state) {
    runCascade(keys, mode.chainMode, chain, data.data(), kChunk / 8);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
  selectCipherPath(bestCipherPath());
}

void peer(benchmark::State& state, const bench::Peer& p, Mode mode) {
  auto cipher = p.make(mode.peer, kKey.data());
  std::vector<std::uint8_t> data = chunkData();
  for (auto _ : state) {
    cipher->run(data.data(), data.size());
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

void copy(benchmark::State& state) {
  std::vector<std::uint8_t> source = chunkData();
  std::vector<std::uint8_t> target(kChunk);
  for (auto _ : state) {
    benchmark::DoNotOptimize(source.data());
    std::memcpy(target.data(), source.data(), kChunk);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// The same copy by 16-byte register moves: the C library's memcpy takes a
// string-instruction path for buffers of this size, which some processors
// (and virtual machines) run far below their memory bandwidth; this shows
// the rate of plain loads and stores beside it.
#if defined(__SSE2__)
__attribute__((noinline)) void copyByRegisters(std::uint8_t* to, const std::uint8_t* from,
                                               std::size_t size) {
  for (std::size_t i = 0; i + 16 <= size; i += 16)
    _mm_storeu_si128(static_cast<__m128i*>(static_cast<void*>(to + i)),
                     _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(from + i))));
}

void registerCopy(benchmark::State& state) {
  std::vector<std::uint8_t> source = chunkData();
  std::vector<std::uint8_t> target(kChunk);
  for (auto _ : state) {
    benchmark::DoNotOptimize(source.data());
    copyByRegisters(target.data(), source.data(), kChunk);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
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
  return std::string("qeb/").append(c.name).append("/").append(m.name).append("/").append(
      cipherPathName(path));
}
std::string peerName(const std::string& library, const std::string& cipher, const Mode& m) {
  return std::string("peer/").append(library).append(" ").append(cipher).append("/").append(m.name);
}
const char* kCopyName = "memcpy/20480";
const char* kRegisterCopyName = "copy by 16-byte moves/20480";

void registerAll(const std::vector<bench::Peer>& peers) {
  for (const Cipher& c : kCiphers)
    for (const Mode& m : kModes)
      for (CipherPath path : kCipherPaths)
        benchmark::RegisterBenchmark(oursName(c, m, path).c_str(), ours, c, m, path);
  for (const bench::Peer& p : peers)
    for (const Mode& m : kModes)
      benchmark::RegisterBenchmark(peerName(p.library, p.cipher, m).c_str(), peer, p, m);
  benchmark::RegisterBenchmark(kCopyName, copy);
#if defined(__SSE2__)
  benchmark::RegisterBenchmark(kRegisterCopyName, registerCopy);
#endif

  for (int rounds : {8, 32, 64}) {
    for (int direction : {0, 1}) {
      const std::string name = "schedule/FEAL-" + std::to_string(rounds) +
                               (direction == 0 ? "/encrypt" : "/decrypt");
      benchmark::RegisterBenchmark(name.c_str(), fealSchedule, rounds, direction);
    }
  }
  for (int direction : {0, 1}) {
    const char* suffix = direction == 0 ? "/encrypt" : "/decrypt";
    benchmark::RegisterBenchmark((std::string("schedule/DES") + suffix).c_str(), desSchedule,
                                 direction);
    benchmark::RegisterBenchmark((std::string("schedule/IDEA") + suffix).c_str(), ideaSchedule,
                                 direction);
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

double rateOf(const Collector& c, const std::string& name) {
  const auto found = c.megabytes.find(name);
  return found == c.megabytes.end() ? 0.0 : found->second;
}

void printTable(const Collector& c, const std::vector<bench::Peer>& peers) {
  std::printf("\nMB/s (10^6 bytes per second) over one 20,480-byte chunk; best path here: %s\n\n",
              cipherPathName(bestCipherPath()));
  std::printf("%-18s %-8s", "cipher", "mode");
  for (CipherPath path : kCipherPaths) std::printf(" %10s", cipherPathName(path));
  std::printf("\n");
  for (const Cipher& cipher : kCiphers) {
    for (const Mode& m : kModes) {
      std::printf("%-18s %-8s", cipher.name, m.name);
      for (CipherPath path : kCipherPaths) {
        const double rate = rateOf(c, oursName(cipher, m, path));
        if (rate > 0) std::printf(" %10.0f", rate);
        else std::printf(" %10s", "-");
      }
      std::printf("\n");
    }
  }
  std::printf("\n%-18s %-8s %10s\n", "peer", "mode", "MB/s");
  for (const bench::Peer& p : peers)
    for (const Mode& m : kModes)
      std::printf("%-18s %-8s %10.0f\n", (p.library + " " + p.cipher).c_str(), m.name,
                  rateOf(c, peerName(p.library, p.cipher, m)));
  std::printf("%-18s %-8s %10.0f\n", "memcpy", "", rateOf(c, kCopyName));
  if (rateOf(c, kRegisterCopyName) > 0)
    std::printf("%-18s %-8s %10.0f\n", "16-byte moves", "", rateOf(c, kRegisterCopyName));

  // Each of ours against its peer, on every path.
  struct Ratio {
    const char* cipher;
    const char* mode;
    std::string peer;  // benchmark name of the peer
    const char* peerLabel;
    double goal;       // 0: no goal, shown for comparison
  };
  const Mode& ecbEnc = kModes[0];
  const Mode& ecbDec = kModes[1];
  const Mode& cbcEnc = kModes[2];
  const Mode& cbcDec = kModes[3];
  const std::vector<Ratio> ratios = {
      {"DES", "ECB enc", peerName("OpenSSL", "DES", ecbEnc), "OpenSSL DES ECB enc", 10},
      {"DES", "ECB dec", peerName("OpenSSL", "DES", ecbDec), "OpenSSL DES ECB dec", 10},
      {"DES", "CBC enc", peerName("OpenSSL", "DES", cbcEnc), "OpenSSL DES CBC enc", 1.2},
      {"DES", "CBC dec", peerName("OpenSSL", "DES", cbcDec), "OpenSSL DES CBC dec", 0},
      {"DES", "ECB enc", peerName("Crypto++", "DES", ecbEnc), "Crypto++ DES ECB enc", 0},
      {"DES", "CBC enc", peerName("Crypto++", "DES", cbcEnc), "Crypto++ DES CBC enc", 0},
      {"IDEA", "ECB enc", peerName("Crypto++", "IDEA", ecbEnc), "Crypto++ IDEA ECB enc", 12},
      {"IDEA", "ECB dec", peerName("Crypto++", "IDEA", ecbEnc), "Crypto++ IDEA ECB enc", 12},
      {"IDEA", "CBC dec", peerName("Crypto++", "IDEA", ecbEnc), "Crypto++ IDEA ECB enc", 12},
      {"IDEA", "CBC enc", peerName("Crypto++", "IDEA", cbcEnc), "Crypto++ IDEA CBC enc", 1.2},
      {"FEAL-8", "ECB enc", kCopyName, "memcpy", 0.4},
      {"FEAL-8", "ECB dec", kCopyName, "memcpy", 0.4},
      {"FEAL-8", "ECB enc", kRegisterCopyName, "copy by 16-byte moves", 0},
  };
  std::printf("\n%-8s %-8s %-22s %6s", "ours", "mode", "against", "goal");
  for (CipherPath path : kCipherPaths) std::printf(" %9s", cipherPathName(path));
  std::printf("\n");
  for (const Ratio& r : ratios) {
    const double base = rateOf(c, r.peer);
    if (base <= 0) continue;
    std::printf("%-8s %-8s %-22s", r.cipher, r.mode, r.peerLabel);
    if (r.goal > 0) std::printf(" %5.1fx", r.goal);
    else std::printf(" %6s", "");
    for (CipherPath path : kCipherPaths) {
      const Cipher* cipher = nullptr;
      for (const Cipher& candidate : kCiphers)
        if (std::string(candidate.name) == r.cipher) cipher = &candidate;
      const Mode* mode = nullptr;
      for (const Mode& candidate : kModes)
        if (std::string(candidate.name) == r.mode) mode = &candidate;
      const double rate = rateOf(c, oursName(*cipher, *mode, path));
      if (rate > 0) std::printf(" %8.2fx", rate / base);
      else std::printf(" %9s", "-");
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<bench::Peer> peers = bench::availablePeers();
  registerAll(peers);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  printTable(collector, peers);
  benchmark::Shutdown();
  return 0;
}
