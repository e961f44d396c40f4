// DES alone over one chunk of the cipher pass (20,480 bytes): each
// bitsliced path in ECB, and the table-driven single-block form in ECB and
// as the serial chain of CBC encryption.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cipher/des.hpp"
#include "cipher/des_sliced.hpp"

namespace {

using namespace qeb;

constexpr std::size_t kChunk = 20480;

constexpr std::array<std::uint8_t, 8> kKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

std::vector<std::uint8_t> chunkData() {
  std::vector<std::uint8_t> data(kChunk);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131);
  return data;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kChunk));
}

using SlicedFunction = void (*)(const DesSlicedKeys&, std::uint8_t*, std::size_t);

// A chunk is a whole number of groups on every path.
void sliced(benchmark::State& state, SlicedFunction run, std::size_t group, int direction) {
  DesSchedule schedule;
  desKeySchedule(direction, kKey, schedule);
  DesSlicedKeys keys;
  prepareDesSlices(schedule, keys);
  std::vector<std::uint8_t> data = chunkData();
  for (auto _ : state) {
    run(keys, data.data(), kChunk / 8 / group);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

void tableEcb(benchmark::State& state, int direction) {
  DesSchedule schedule;
  desKeySchedule(direction, kKey, schedule);
  std::vector<std::uint8_t> data = chunkData();
  for (auto _ : state) {
    DesRoundKeys rounds;
    desPrepareRounds(schedule, rounds);
    desRunBlocks(rounds, data.data(), kChunk / 8);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// CBC encryption: each block waits for the one before it. Block by block
// through desRunBlocks, as a cascade of several ciphers runs it...
void tableCbcEncryptByBlocks(benchmark::State& state) {
  DesSchedule schedule;
  desKeySchedule(0, kKey, schedule);
  std::vector<std::uint8_t> data = chunkData();
  std::array<std::uint8_t, 8> chain{};
  for (auto _ : state) {
    DesRoundKeys rounds;
    desPrepareRounds(schedule, rounds);
    for (std::size_t i = 0; i < kChunk; i += 8) {
      std::uint8_t* block = data.data() + i;
      for (std::size_t j = 0; j < 8; ++j) block[j] = static_cast<std::uint8_t>(block[j] ^ chain[j]);
      desRunBlocks(rounds, block, 1);
      for (std::size_t j = 0; j < 8; ++j) chain[j] = block[j];
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// ...and through the chain of DES alone.
void tableCbcEncrypt(benchmark::State& state) {
  DesSchedule schedule;
  desKeySchedule(0, kKey, schedule);
  std::vector<std::uint8_t> data = chunkData();
  std::array<std::uint8_t, 8> chain{};
  for (auto _ : state) {
    DesRoundKeys rounds;
    desPrepareRounds(schedule, rounds);
    desRunCbcEncrypt(rounds, chain, data.data(), kChunk / 8);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

void registerAll() {
  struct Path {
    const char* name;
    SlicedFunction run;
    std::size_t group;
    bool available;
  };
  const Path paths[] = {
      {"portable", desSlicedPortable, kDesGroupPortable, true},
#if defined(QEB_X86_64)
      {"sse2", desSlicedSse2, kDesGroupSse2, __builtin_cpu_supports("sse2") != 0},
      {"avx2", desSlicedAvx2, kDesGroupAvx2, __builtin_cpu_supports("avx2") != 0},
#endif
  };
  for (const Path& p : paths) {
    if (!p.available) continue;
    for (int direction : {0, 1}) {
      const std::string name = std::string("DES/sliced-") + p.name + "/ECB/" +
                               (direction == 0 ? "encrypt" : "decrypt");
      benchmark::RegisterBenchmark(name.c_str(), sliced, p.run, p.group, direction);
    }
  }
  for (int direction : {0, 1}) {
    const std::string name = std::string("DES/table/ECB/") + (direction == 0 ? "encrypt" : "decrypt");
    benchmark::RegisterBenchmark(name.c_str(), tableEcb, direction);
  }
  benchmark::RegisterBenchmark("DES/table/CBC/encrypt", tableCbcEncrypt);
  benchmark::RegisterBenchmark("DES/table-by-blocks/CBC/encrypt", tableCbcEncryptByBlocks);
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
