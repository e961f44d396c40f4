// The order and the ends of the transfer pipeline, seen through stages that
// record what they are given: transfers read in order, each ciphered once
// (in order when chained), written strictly in order whatever order the
// cipher threads finish in; a read failure or a refused write ends the pass
// at that transfer with nothing ciphered or written after it; no stage runs
// once runTransfers has returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "fileops/transfer_pipeline.hpp"

namespace qeb {
namespace {

struct Shape {
  unsigned threads;
  bool chained;
};

void PrintTo(const Shape& s, std::ostream* os) {
  *os << s.threads << (s.threads == 1 ? " thread" : " threads") << (s.chained ? ", chained" : "");
}

constexpr Shape kShapes[] = {{1, false}, {1, true}, {2, false}, {2, true},  {3, false},
                             {8, false}, {8, true}, {16, false}, {40, false}};

// What a stage saw; the stages may run on several threads at once.
struct Record {
  std::mutex lock;
  std::vector<std::int64_t> read, ciphered, written;
  std::atomic<int> ciphering{0};
  std::atomic<int> mostCipheringAtOnce{0};
  std::atomic<int> calls{0};
  bool buffersApart = true;  // a transfer's buffer is its slot's
};

// A pass in miniature: the read stage fills a transfer with its index, the
// cipher stage adds a chain carried from one transfer to the next (which
// gives each transfer its own sum only when they go in order), and the
// write stage checks it.
struct MiniPass {
  MiniPass(TransferBuffers& b, std::int64_t n, std::int64_t fail = -1, std::int64_t refuse = -1)
      : buffers(b), transfers(n), failAt(fail), refuseAt(refuse) {}

  TransferBuffers& buffers;
  std::int64_t transfers;       // how many the input holds
  std::int64_t failAt = -1;     // the read of this transfer fails
  std::int64_t refuseAt = -1;   // the write of this transfer fails
  Record record;
  std::uint8_t chain = 0;       // the cipher's chain, for chained shapes
  std::vector<std::uint8_t> slotNote = std::vector<std::uint8_t>(kMostTransfersInFlight);

  static std::uint8_t fill(std::int64_t index) { return static_cast<std::uint8_t>(index * 7 + 1); }

  TransferStages stages(bool chained) {
    return {[this](Transfer& t) {
              ++record.calls;
              {
                std::lock_guard held(record.lock);
                record.read.push_back(t.index);
                if (t.bytes != buffers.bytes[t.slot].get()) record.buffersApart = false;
              }
              if (t.index == failAt) {
                t.failed = true;
                return false;
              }
              std::memset(t.bytes, fill(t.index), kChunkBufferSize);
              slotNote[t.slot] = fill(t.index);
              return t.index + 1 < transfers;
            },
            [this, chained](Transfer& t) {
              ++record.calls;
              const int now = ++record.ciphering;
              int most = record.mostCipheringAtOnce.load();
              while (now > most && !record.mostCipheringAtOnce.compare_exchange_weak(most, now)) {
              }
              // Some transfers take longer, so that unchained ones finish out of order.
              if (t.index % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
              const std::uint8_t add = chained ? chain : std::uint8_t{0};
              for (std::size_t i = 0; i < kChunkBufferSize; ++i) t.bytes[i] = static_cast<std::uint8_t>(t.bytes[i] + add + 1);
              if (chained) chain = static_cast<std::uint8_t>(chain + slotNote[t.slot]);
              {
                std::lock_guard held(record.lock);
                record.ciphered.push_back(t.index);
              }
              --record.ciphering;
            },
            [this](Transfer& t) {
              ++record.calls;
              std::lock_guard held(record.lock);
              record.written.push_back(t.index);
              return t.index != refuseAt;
            }};
  }
};

// What the chained cipher adds to transfer k: the sum of the fills before it.
std::uint8_t chainBefore(std::int64_t k) {
  std::uint8_t sum = 0;
  for (std::int64_t i = 0; i < k; ++i) sum = static_cast<std::uint8_t>(sum + MiniPass::fill(i));
  return sum;
}

std::vector<std::int64_t> upTo(std::int64_t n) {
  std::vector<std::int64_t> v;
  for (std::int64_t i = 0; i < n; ++i) v.push_back(i);
  return v;
}

class TransferOrder : public ::testing::TestWithParam<Shape> {};

TEST_P(TransferOrder, EveryTransferReadCipheredAndWrittenOnceInOrder) {
  const Shape shape = GetParam();
  const TransferShape transferShape{shape.threads, shape.chained};
  const std::int64_t ring = static_cast<std::int64_t>(transfersInFlight(transferShape));
  for (std::int64_t transfers : {std::int64_t{1}, std::int64_t{2}, ring - 1, ring, ring + 1, 3 * ring + 2}) {
    if (transfers < 1) continue;
    SCOPED_TRACE(std::to_string(transfers) + " transfers");
    TransferBuffers buffers;
    ASSERT_TRUE(obtainTransferBuffers(buffers, transfersInFlight(transferShape)));
    MiniPass pass{buffers, transfers};
    // The write stage checks each transfer's bytes as it comes.
    TransferStages stages = pass.stages(shape.chained);
    std::vector<std::int64_t> wrongBytes;
    auto check = stages.write;
    stages.write = [&](Transfer& t) {
      const std::uint8_t expected = static_cast<std::uint8_t>(
          MiniPass::fill(t.index) + (shape.chained ? chainBefore(t.index) : 0) + 1);
      if (std::count(t.bytes, t.bytes + kChunkBufferSize, expected) != static_cast<std::ptrdiff_t>(kChunkBufferSize))
        wrongBytes.push_back(t.index);
      return check(t);
    };
    const std::size_t used = runTransfers(buffers, transferShape, stages);

    EXPECT_EQ(pass.record.read, upTo(transfers));
    EXPECT_EQ(pass.record.written, upTo(transfers));
    EXPECT_TRUE(wrongBytes.empty()) << "first wrong transfer " << wrongBytes.front();
    std::vector<std::int64_t> ciphered = pass.record.ciphered;
    if (shape.chained) {  // one at a time, in order
      EXPECT_EQ(ciphered, upTo(transfers));
      EXPECT_EQ(pass.record.mostCipheringAtOnce.load(), 1);
    }
    std::sort(ciphered.begin(), ciphered.end());
    EXPECT_EQ(ciphered, upTo(transfers));
    EXPECT_TRUE(pass.record.buffersApart);
    EXPECT_EQ(used, static_cast<std::size_t>(std::min(transfers, ring)));
  }
}

struct EndCase {
  const char* name;
  std::int64_t failAt;
  std::int64_t refuseAt;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class TransferEnd : public ::testing::TestWithParam<std::tuple<Shape, EndCase>> {};

TEST_P(TransferEnd, EndsAtTheTransferThatFailedAndNoStageRunsAfterIt) {
  const auto [shape, end] = GetParam();
  const TransferShape transferShape{shape.threads, shape.chained};
  const std::int64_t ring = static_cast<std::int64_t>(transfersInFlight(transferShape));
  const std::int64_t transfers = 4 * ring + 8;
  TransferBuffers buffers;
  ASSERT_TRUE(obtainTransferBuffers(buffers, transfersInFlight(transferShape)));
  MiniPass pass{buffers, transfers, end.failAt, end.refuseAt};
  runTransfers(buffers, transferShape, pass.stages(shape.chained));

  const std::int64_t last = end.failAt >= 0 ? end.failAt : end.refuseAt;
  EXPECT_EQ(pass.record.written, upTo(last + 1));
  // The reader may be ahead of the writer by the ring, and stops at a failure.
  const std::int64_t reads = static_cast<std::int64_t>(pass.record.read.size());
  EXPECT_EQ(pass.record.read, upTo(reads));
  EXPECT_GE(reads, last + 1);
  EXPECT_LE(reads, end.failAt >= 0 ? end.failAt + 1 : last + 1 + ring);
  for (std::int64_t index : pass.record.ciphered) {
    EXPECT_NE(index, end.failAt) << "a transfer that failed to read was ciphered";
    EXPECT_LT(index, reads);
  }
  // Every thread was joined: nothing runs any more.
  const int calls = pass.record.calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(pass.record.calls.load(), calls);
}

constexpr EndCase kEnds[] = {
    {"read fails on the first", 0, -1},
    {"read fails later", 5, -1},
    {"write refused on the first", -1, 0},
    {"write refused later", -1, 9},
};

INSTANTIATE_TEST_SUITE_P(Shapes, TransferOrder, ::testing::ValuesIn(kShapes));
INSTANTIATE_TEST_SUITE_P(Shapes, TransferEnd,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::ValuesIn(kEnds)));

TEST(TransferBuffers, ObtainedUpToTheMostAndWipedAsUsed) {
  TransferBuffers buffers;
  ASSERT_TRUE(obtainTransferBuffers(buffers, 3));
  EXPECT_EQ(buffers.count, 3u);
  std::uint8_t* first = buffers.bytes[0].get();
  ASSERT_TRUE(obtainTransferBuffers(buffers, 2 * kMostTransfersInFlight));
  EXPECT_EQ(buffers.count, kMostTransfersInFlight);
  EXPECT_EQ(buffers.bytes[0].get(), first) << "buffers are kept from pass to pass";
  for (std::size_t i = 0; i < buffers.count; ++i) std::memset(buffers.bytes[i].get(), 0xA5, kChunkBufferSize);
  wipeTransferBuffers(buffers, 2);
  for (std::size_t i = 0; i < buffers.count; ++i) {
    const std::uint8_t* b = buffers.bytes[i].get();
    const std::uint8_t expected = i < 2 ? 0 : 0xA5;
    EXPECT_EQ(std::count(b, b + kChunkBufferSize, expected), static_cast<std::ptrdiff_t>(kChunkBufferSize))
        << "buffer " << i;
  }
}

}  // namespace
}  // namespace qeb
