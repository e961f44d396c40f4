// DES alone over one chunk of the cipher pass (20,480 bytes): each
// bitsliced path in ECB, and the table-driven single-block form in ECB and
// as the serial chain of CBC encryption (Google Benchmark); then the same
// forms against other libraries' DES, interleaved (short bursts of each in
// turn, the median of the per-round ratios).
//
//   build/release/bench/qeb_des_bench [--rounds=21] [--burst-ms=4]
//       [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cipher/bytes.hpp"
#include "cipher/des.hpp"
#include "cipher/des_chain.hpp"
#include "cipher/des_sliced.hpp"
#include "interleaved.hpp"
#include "peers.hpp"

namespace {

using namespace qeb;

// These are 2,560 blocks of 8 bytes. The block and group counts below all come from dividing this
// size, so a value that left a remainder would leave bytes unprocessed that setBytes still counts.
constexpr std::size_t kChunk = 20480;

constexpr std::array<std::uint8_t, 8> kKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

std::vector<std::uint8_t> chunkData() {
  std::vector<std::uint8_t> data(kChunk);
  // The cast keeps the low byte, so i = 2 gives 262 and is stored as 6. As 131 is odd, all 256
  // byte values occur before the pattern repeats.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131);
  return data;
}

void setBytes(benchmark::State& state) {
  // The rate is right only if one pass of the timed loop handles exactly one chunk, which the
  // loops that call this keep to.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kChunk));
}

using SlicedFunction = void (*)(const DesSlicedKeys&, std::uint8_t*, std::size_t);

// A chunk is a whole number of groups on every path.
void sliced(benchmark::State& state, SlicedFunction run, std::size_t group, int direction) {
  // The key schedule and its slicing are done before the loop, so the timing covers the cipher
  // alone. The table-driven forms below do their last key step inside the loop.
  DesSchedule schedule;
  desKeySchedule(direction, kKey, schedule);
  DesSlicedKeys keys;
  prepareDesSlices(schedule, keys);
  std::vector<std::uint8_t> data = chunkData();
  for (auto _ : state) {
    // The count passed is in groups, not blocks: with 64 blocks to a group it would be 2,560 / 64
    // = 40. The chunk is transformed in place, so each pass works on the output of the one before.
    run(keys, data.data(), kChunk / 8 / group);
    // These two calls make the compiler treat the buffer as read by someone else; without them it
    // could drop or merge the writes being timed.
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
    // The round keys are prepared again for each chunk, so their cost is part of the figure,
    // spread over 2,560 blocks.
    DesRoundKeys rounds;
    desPrepareRounds(schedule, rounds);
    desRunBlocks(rounds, data.data(), kChunk / 8);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// CBC encryption: each block waits for the one before it. Block by block
// through desChainBlock, as a cascade of several ciphers runs it...
void tableCbcEncryptByBlocks(benchmark::State& state) {
  DesSchedule schedule;
  desKeySchedule(0, kKey, schedule);
  std::vector<std::uint8_t> data = chunkData();
  // The chain starts at zero and lives outside the timed loop, so the first block of a chunk
  // depends on the last block of the chunk before.
  std::uint64_t chain = 0;
  for (auto _ : state) {
    DesChainKeys keys;
    desPrepareChain(schedule, keys);
    for (std::size_t i = 0; i < kChunk; i += 8) {
      std::uint8_t* block = data.data() + i;
      // The result is both the block's ciphertext and the value mixed into the next block. That
      // dependency keeps consecutive blocks from being computed side by side.
      chain = desChainBlock(keys, load64_be(block) ^ chain);
      store64_be(block, chain);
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
    // Prepared once per chunk, just as in tableCbcEncryptByBlocks, so the two CBC figures differ
    // in how the chain is run and not in their setup.
    DesChainKeys keys;
    desPrepareChain(schedule, keys);
    desRunCbcEncrypt(keys, chain, data.data(), kChunk / 8);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// One bitsliced form with the number of blocks it takes as a group. Check available before calling
// run: a path the processor lacks would stop the program on an illegal instruction.
struct Path {
  const char* name;
  SlicedFunction run;
  std::size_t group;
  bool available;
};

// The build decides which paths are listed and the processor decides which are available. The
// portable one is there in both cases, so the list is never empty.
std::vector<Path> slicedPaths() {
  return {
    {"portable", desSlicedPortable, kDesGroupPortable, true},
#if defined(QEB_X86_64)
        {"sse2", desSlicedSse2, kDesGroupSse2, __builtin_cpu_supports("sse2") != 0},
        {"avx2", desSlicedAvx2, kDesGroupAvx2, __builtin_cpu_supports("avx2") != 0},
#endif
  };
}

// Must run before the benchmarks are started, since only registered names can be matched by the
// filter. Direction 0 is encryption and 1 decryption, both here and in desKeySchedule.
void registerAll() {
  for (const Path& p : slicedPaths()) {
    if (!p.available) continue;
    for (int direction : {0, 1}) {
      const std::string name = std::string("DES/sliced-") + p.name + "/ECB/" + (direction == 0 ? "encrypt" : "decrypt");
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

// One of our DES forms over a chunk of its own, keyed for one direction.
struct OurDes {
  // The schedule and the slices are filled in by compareWithPeers before a form runs. A form reads
  // only what it needs: the bitsliced ones use the slices, the table one the schedule and the
  // chain.
  DesSchedule schedule;
  DesSlicedKeys slices;
  std::vector<std::uint8_t> data = chunkData();
  std::array<std::uint8_t, 8> chain{};
};

// The peer mode and the direction describe the same operation for the two sides and have to agree;
// otherwise a ratio would set encryption against decryption.
struct Form {
  std::string name;
  bench::PeerMode peerMode;
  int direction;
  std::function<void(OurDes&)> run;
};

std::vector<Form> ourForms() {
  std::vector<Form> forms;
  for (const Path& p : slicedPaths()) {
    if (!p.available) continue;
    // The function and the group count are copied into the closure by value, because the list that
    // p refers to is gone by the time the form is called.
    const SlicedFunction run = p.run;
    const std::size_t groups = kChunk / 8 / p.group;
    for (int direction : {0, 1})
      forms.push_back({std::string("sliced-") + p.name + (direction == 0 ? " ECB enc" : " ECB dec"),
                       direction == 0 ? bench::PeerMode::ecbEncrypt : bench::PeerMode::ecbDecrypt, direction,
                       [run, groups](OurDes& d) { run(d.slices, d.data.data(), groups); }});
  }
  // Preparing the chain keys is part of each call here, as in tableCbcEncrypt, while a peer is
  // keyed once before its bursts.
  forms.push_back({"table CBC enc", bench::PeerMode::cbcEncrypt, 0, [](OurDes& d) {
                     DesChainKeys keys;
                     desPrepareChain(d.schedule, keys);
                     desRunCbcEncrypt(keys, d.chain, d.data.data(), kChunk / 8);
                   }});
  return forms;
}

// Runs each available form against each DES peer and prints a row per pair. With no DES peer in
// the build, only the headings appear.
void compareWithPeers(const bench::InterleaveSettings& settings) {
  std::printf(
      "\nOur DES against other libraries' DES, interleaved: %d rounds of bursts of about "
      "%.0f ms,\nthe median of the per-round ratios (lowest-highest round); MB/s on %s\n\n",
      settings.rounds, settings.burstSeconds * 1000, bench::machineName().c_str());
  std::printf("%-24s %-10s %22s %10s %10s\n", "ours", "against", "ratio", "ours MB/s", "its MB/s");
  for (const bench::Peer& peer : bench::availablePeers()) {
    if (peer.cipher != "DES") continue;
    for (const Form& form : ourForms()) {
      // A fresh state for each pair gives both sides the same starting bytes and a zero chain,
      // whatever ran before.
      OurDes ours;
      desKeySchedule(form.direction, kKey, ours.schedule);
      // Done for the table form too, which doesn't use the slices; it lies outside the bursts, so
      // it costs no measured time.
      prepareDesSlices(ours.schedule, ours.slices);
      auto theirs = peer.make(form.peerMode, kKey.data());
      std::vector<std::uint8_t> theirData = chunkData();
      // Both closures hold references to locals of this loop pass. That works because
      // compareInterleaved has finished calling them when it returns.
      const bench::Workload ourWork{[&] { form.run(ours); }, kChunk};
      const bench::Workload theirWork{[&] { theirs->run(theirData.data(), theirData.size()); }, kChunk};
      const bench::Comparison c = bench::compareInterleaved(ourWork, theirWork, settings);
      char ratio[64];
      std::snprintf(ratio, sizeof ratio, "%.2fx (%.2f-%.2f)", c.ratio, c.lowest, c.highest);
      std::printf("%-24s %-10s %22s %10.0f %10.0f\n", form.name.c_str(), peer.library.c_str(), ratio, c.rateA, c.rateB);
      // A pair takes many bursts, so each row is pushed out at once and progress shows even when
      // the output goes to a pipe.
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::InterleaveSettings settings;
  // This has to come before the benchmark library sees the arguments: it removes our two flags,
  // which ReportUnrecognizedArguments would otherwise reject.
  if (!bench::takeInterleaveFlags(argc, argv, settings)) {
    std::fputs("--rounds= takes a count of at least 1, --burst-ms= a positive number\n", stderr);
    return 1;
  }
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Runs whatever the benchmark filter selected, so a filter that matches nothing still leaves the
  // comparisons.
  compareWithPeers(settings);
  benchmark::Shutdown();
  return 0;
}
