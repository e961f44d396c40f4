// Throughput of the ciphers over one chunk of the cipher pass (20,480
// bytes), in ECB and CBC, both directions, and the cost of the key
// schedules.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cipher/cascade.hpp"

namespace {

using namespace qeb;

constexpr std::size_t kChunk = 20480;

constexpr std::array<std::uint8_t, 16> kKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

std::span<const std::uint8_t, 8> key8() { return std::span<const std::uint8_t, 8>(kKey.data(), 8); }

struct Schedules {
  FealSchedule feal{};
  DesSchedule des;
  IdeaSchedule idea{};
};

void chunk(benchmark::State& state, unsigned mask, int fealRounds, int chainMode,
           CascadeDirection direction) {
  const int order = direction == CascadeDirection::encrypt ? 0 : 1;
  Schedules s;
  fealKeySchedule(fealRounds, order, key8(), s.feal);
  desKeySchedule(order, key8(), s.des);
  ideaKeySchedule(kIdeaRounds, order, kKey, s.idea);
  Cascade cascade;
  cascade.mask = mask;
  cascade.fealRounds = fealRounds;
  cascade.feal = &s.feal;
  cascade.des = &s.des;
  cascade.idea = &s.idea;

  std::vector<std::uint8_t> data(kChunk);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131);
  std::array<std::uint8_t, 8> chain{};
  for (auto _ : state) {
    runCascade(cascade, direction, chainMode, chain, data.data(), kChunk / 8);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kChunk));
}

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

void registerAll() {
  struct Cipher {
    const char* name;
    unsigned mask;
    int fealRounds;
  };
  const Cipher ciphers[] = {
      {"FEAL-8", kCipherFeal, 8},
      {"FEAL-32", kCipherFeal, 32},
      {"DES", kCipherDes, 8},
      {"IDEA", kCipherIdea, 8},
      {"cascade(FEAL-8,DES,IDEA)", kCipherFeal | kCipherDes | kCipherIdea, 8},
  };
  for (const Cipher& c : ciphers) {
    for (int chainMode : {kChainEcb, kChainCbc}) {
      for (CascadeDirection direction : {CascadeDirection::encrypt, CascadeDirection::decrypt}) {
        const std::string name = std::string(c.name) + (chainMode == kChainEcb ? "/ECB" : "/CBC") +
                                 (direction == CascadeDirection::encrypt ? "/encrypt" : "/decrypt");
        benchmark::RegisterBenchmark(name.c_str(), chunk, c.mask, c.fealRounds, chainMode,
                                     direction);
      }
    }
  }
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

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
