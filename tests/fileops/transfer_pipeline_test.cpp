// The order and the ends of the transfer pipeline, seen through stages that
// record what they are given: transfers read in order, each piece of each
// ciphered once (in order when chained), written strictly in order, once
// all their pieces are done, whatever order the cipher threads finish in; a
// read failure or a refused write ends the pass at that transfer with
// nothing ciphered or written after it; no stage runs once runTransfers has
// returned; the wipe clears every byte the stages gave the buffers. On the
// run's pool, many passes of every shape write what the pass on one thread
// writes, a pass that failed leaves the pool to the next, and the threads
// started for the first passes serve all the later ones.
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

constexpr Shape kShapes[] = {{1, false}, {1, true}, {2, false},  {2, true},  {3, false},
                             {8, false}, {8, true}, {16, false}, {40, false}};

// What a stage saw; the stages may run on several threads at once.
struct Record {
  std::mutex lock;
  std::vector<std::int64_t> read, written;
  std::vector<std::pair<std::int64_t, std::size_t>> ciphered;  // transfer, piece
  std::atomic<int> ciphering{0};
  std::atomic<int> mostCipheringAtOnce{0};
  std::atomic<int> inStage{0};        // stage calls begun and not yet ended
  std::atomic<bool> returned{false};  // runTransfers has returned
  std::atomic<int> callsAfterReturn{0};
  bool buffersApart = true;  // a transfer's buffer is its slot's
};

// Marks one stage call from its start to its end, so that a thread still
// inside a stage, or one entering a stage, after runTransfers has returned
// is seen without waiting for it.
struct StageCall {
  explicit StageCall(Record& r) : record(r) {
    ++record.inStage;
    if (record.returned) ++record.callsAfterReturn;
  }
  ~StageCall() { --record.inStage; }
  StageCall(const StageCall&) = delete;
  StageCall& operator=(const StageCall&) = delete;
  Record& record;
};

// A pass in miniature: the read stage fills some of a transfer with its
// index and gives it from none to three pieces, the cipher stage adds to a
// piece's share a chain carried from one piece to the next (which gives each
// piece its own sum only when they go in order), and the write stage
// checks it.
struct MiniPass {
  MiniPass(TransferBuffers& b, std::int64_t n, std::int64_t fail = -1, std::int64_t refuse = -1)
      : buffers(b), transfers(n), failAt(fail), refuseAt(refuse) {}

  TransferBuffers& buffers;
  std::int64_t transfers;      // how many the input holds
  std::int64_t failAt = -1;    // the read of this transfer fails
  std::int64_t refuseAt = -1;  // the write of this transfer fails
  Record record;
  std::uint8_t chain = 0;  // the cipher's chain, for chained shapes

  static std::uint8_t fill(std::int64_t index) { return static_cast<std::uint8_t>(index * 7 + 1); }
  static std::size_t piecesOf(std::int64_t index) { return static_cast<std::size_t>(index % 4); }
  // The bytes the read stage fills, some buffers more than others.
  static std::size_t filledOf(std::int64_t index) {
    return kChunkBufferSize - static_cast<std::size_t>(index % 5) * 1000;
  }
  // The bytes of piece `p` of a transfer of `pieces`.
  static std::pair<std::size_t, std::size_t> share(std::int64_t index, std::size_t p) {
    const std::size_t pieces = piecesOf(index), filled = filledOf(index);
    return {filled * p / pieces, filled * (p + 1) / pieces};
  }
  // What the chained cipher added to piece p of transfer k: one for each
  // piece before it.
  static std::uint8_t chainBefore(std::int64_t k, std::size_t p) {
    std::size_t before = p;
    for (std::int64_t i = 0; i < k; ++i) before += piecesOf(i);
    return static_cast<std::uint8_t>(before);
  }

  TransferStages stages(bool chained) {
    return {[this](Transfer& t) {
              const StageCall call(record);
              {
                std::lock_guard held(record.lock);
                record.read.push_back(t.index);
                if (t.bytes != buffers.bytes[t.slot]) record.buffersApart = false;
              }
              if (t.index == failAt) {
                t.failed = true;
                return false;
              }
              std::memset(t.bytes, fill(t.index), filledOf(t.index));
              t.touched = filledOf(t.index);
              t.pieces = piecesOf(t.index);
              return t.index + 1 < transfers;
            },
            [this, chained](Transfer& t, std::size_t piece) {
              const StageCall call(record);
              const int now = ++record.ciphering;
              int most = record.mostCipheringAtOnce.load();
              while (now > most && !record.mostCipheringAtOnce.compare_exchange_weak(most, now)) {
              }
              // Some transfers take longer, so that unchained ones finish out of order.
              if (t.index % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
              const std::uint8_t add = chained ? chain : std::uint8_t{0};
              const auto [from, to] = share(t.index, piece);
              for (std::size_t i = from; i < to; ++i) t.bytes[i] = static_cast<std::uint8_t>(t.bytes[i] + add + 1);
              if (chained) ++chain;
              {
                std::lock_guard held(record.lock);
                record.ciphered.emplace_back(t.index, piece);
              }
              --record.ciphering;
            },
            [this](Transfer& t) {
              const StageCall call(record);
              std::lock_guard held(record.lock);
              record.written.push_back(t.index);
              return t.index != refuseAt;
            }};
  }
};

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
    for (std::size_t i = 0; i < buffers.count; ++i) std::memset(buffers.bytes[i], 0, kChunkBufferSize);
    // The write stage checks each transfer's bytes as it comes.
    TransferStages stages = pass.stages(shape.chained);
    std::vector<std::int64_t> wrongBytes;
    auto check = stages.write;
    stages.write = [&](Transfer& t) {
      bool right = true;
      for (std::size_t p = 0; p < MiniPass::piecesOf(t.index); ++p) {
        const auto [from, to] = MiniPass::share(t.index, p);
        const std::uint8_t expected = static_cast<std::uint8_t>(
            MiniPass::fill(t.index) + (shape.chained ? MiniPass::chainBefore(t.index, p) : 0) + 1);
        right = right && std::count(t.bytes + from, t.bytes + to, expected) == static_cast<std::ptrdiff_t>(to - from);
      }
      if (!right) wrongBytes.push_back(t.index);
      return check(t);
    };
    runTransfers(buffers, transferShape, stages);

    EXPECT_EQ(pass.record.read, upTo(transfers));
    EXPECT_EQ(pass.record.written, upTo(transfers));
    EXPECT_TRUE(wrongBytes.empty()) << "first wrong transfer " << wrongBytes.front();
    std::vector<std::pair<std::int64_t, std::size_t>> pieces;
    for (std::int64_t k = 0; k < transfers; ++k)
      for (std::size_t p = 0; p < MiniPass::piecesOf(k); ++p) pieces.emplace_back(k, p);
    std::vector<std::pair<std::int64_t, std::size_t>> ciphered = pass.record.ciphered;
    if (shape.chained) {  // one at a time, in order
      EXPECT_EQ(ciphered, pieces);
      EXPECT_LE(pass.record.mostCipheringAtOnce.load(), 1);
    }
    std::sort(ciphered.begin(), ciphered.end());
    EXPECT_EQ(ciphered, pieces);
    EXPECT_TRUE(pass.record.buffersApart);
    // The wipe leaves nothing the stages put in the buffers.
    wipeTransferBuffers(buffers);
    for (std::size_t i = 0; i < buffers.count; ++i) {
      const std::uint8_t* b = buffers.bytes[i];
      EXPECT_EQ(std::count(b, b + kChunkBufferSize, 0), static_cast<std::ptrdiff_t>(kChunkBufferSize))
          << "buffer " << i;
    }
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
  pass.record.returned = true;
  const int inStageAtReturn = pass.record.inStage.load();

  const std::int64_t last = end.failAt >= 0 ? end.failAt : end.refuseAt;
  EXPECT_EQ(pass.record.written, upTo(last + 1));
  // The reader may be ahead of the writer by the ring, and stops at a failure.
  const std::int64_t reads = static_cast<std::int64_t>(pass.record.read.size());
  EXPECT_EQ(pass.record.read, upTo(reads));
  EXPECT_GE(reads, last + 1);
  EXPECT_LE(reads, end.failAt >= 0 ? end.failAt + 1 : last + 1 + ring);
  for (const auto& [index, piece] : pass.record.ciphered) {
    EXPECT_NE(index, end.failAt) << "a transfer that failed to read was ciphered";
    EXPECT_LT(index, reads);
  }
  // Every thread was joined: no stage call was still under way at the return,
  // and none began after it while the results were checked.
  EXPECT_EQ(inStageAtReturn, 0);
  EXPECT_EQ(pass.record.callsAfterReturn.load(), 0);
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

// One pass on the run's threads, as the write stage saw it: the transfers
// written, a digest of each one's bytes, and whether any stage call was
// under way, or began, once runTransfers had returned.
struct PoolPassOutcome {
  std::vector<std::int64_t> written;
  std::vector<std::uint64_t> digests;
  bool stageAfterReturn = false;
};

PoolPassOutcome passOn(WorkerPool* pool, TransferBuffers& buffers, Shape shape, std::int64_t transfers,
                       std::int64_t failAt = -1, std::int64_t refuseAt = -1) {
  MiniPass pass{buffers, transfers, failAt, refuseAt};
  TransferStages stages = pass.stages(shape.chained);
  std::vector<std::uint64_t> digests;
  auto write = stages.write;
  stages.write = [&](Transfer& t) {
    std::uint64_t h = 14695981039346656037u;  // FNV-1a over the bytes the read stage filled
    for (std::size_t i = 0; i < MiniPass::filledOf(t.index); ++i) h = (h ^ t.bytes[i]) * 1099511628211u;
    digests.push_back(h);
    return write(t);
  };
  runTransfers(buffers, {shape.threads, shape.chained}, stages, pool);
  pass.record.returned = true;
  const bool underWay = pass.record.inStage.load() != 0;
  return {pass.record.written, digests, underWay || pass.record.callsAfterReturn.load() != 0};
}

constexpr Shape kPoolShapes[] = {{2, false}, {3, false}, {8, false}, {8, true}, {16, false}, {40, false}, {2, true}};

// Many passes of every shape on one pool, each against the same pass on the
// calling thread alone: the same bytes written in the same order, and the
// pool's threads, once started, serve every later pass without new ones.
TEST(TransferPool, ManyPassesOnOnePoolWriteWhatOneThreadWrites) {
  WorkerPool pool;
  TransferBuffers buffers;
  ASSERT_TRUE(obtainTransferBuffers(buffers, kMostTransfersInFlight));
  std::size_t threadsAfterFirstRound = 0;
  for (int round = 0; round < 3; ++round) {
    for (const Shape shape : kPoolShapes) {
      for (std::int64_t transfers : {1, 2, 3, 5, 14}) {
        SCOPED_TRACE(::testing::PrintToString(shape) + ", " + std::to_string(transfers) + " transfers, round " +
                     std::to_string(round));
        const PoolPassOutcome alone = passOn(nullptr, buffers, {1, shape.chained}, transfers);
        const PoolPassOutcome pooled = passOn(&pool, buffers, shape, transfers);
        EXPECT_EQ(pooled.written, upTo(transfers));
        EXPECT_EQ(pooled.digests, alone.digests);
        EXPECT_FALSE(pooled.stageAfterReturn);
      }
    }
    if (round == 0) threadsAfterFirstRound = pool.threads();
    EXPECT_EQ(pool.threads(), threadsAfterFirstRound) << "a later pass started threads of its own";
  }
  // The most any pass asked for at once: every cipher thread and the reader.
  EXPECT_EQ(threadsAfterFirstRound, std::size_t{kMostCipherThreads} + 1);
}

// A pass that ends early, at a failed read or a refused write, leaves the
// pool's threads free: the next pass on the same pool runs whole.
TEST(TransferPool, APassEndedByAFailureLeavesThePoolForTheNext) {
  WorkerPool pool;
  TransferBuffers buffers;
  ASSERT_TRUE(obtainTransferBuffers(buffers, kMostTransfersInFlight));
  constexpr std::int64_t kTransfers = 13;
  for (const Shape shape : kPoolShapes) {
    const PoolPassOutcome alone = passOn(nullptr, buffers, {1, shape.chained}, kTransfers);
    for (const EndCase& end : kEnds) {
      SCOPED_TRACE(::testing::PrintToString(shape) + ", " + end.name);
      const PoolPassOutcome failed = passOn(&pool, buffers, shape, kTransfers, end.failAt, end.refuseAt);
      const std::int64_t last = end.failAt >= 0 ? end.failAt : end.refuseAt;
      EXPECT_EQ(failed.written, upTo(last + 1));
      EXPECT_FALSE(failed.stageAfterReturn);
      const PoolPassOutcome next = passOn(&pool, buffers, shape, kTransfers);
      EXPECT_EQ(next.written, upTo(kTransfers));
      EXPECT_EQ(next.digests, alone.digests);
      EXPECT_FALSE(next.stageAfterReturn);
    }
  }
}

TEST(TransferBuffers, ObtainedUpToTheMostAndWipedAsTouched) {
  TransferBuffers buffers;
  ASSERT_TRUE(obtainTransferBuffers(buffers, 3));
  EXPECT_EQ(buffers.count, 3u);
  std::uint8_t* first = buffers.bytes[0];
  ASSERT_TRUE(obtainTransferBuffers(buffers, 2 * kMostTransfersInFlight));
  EXPECT_EQ(buffers.count, kMostTransfersInFlight);
  EXPECT_EQ(buffers.bytes[0], first) << "buffers are kept from pass to pass";
  for (std::size_t i = 0; i < buffers.count; ++i) std::memset(buffers.bytes[i], 0xA5, kChunkBufferSize);
  const std::size_t touched[] = {kChunkBufferSize, 100, 0, 1};
  std::copy(std::begin(touched), std::end(touched), buffers.touched.begin());
  wipeTransferBuffers(buffers);
  for (std::size_t i = 0; i < buffers.count; ++i) {
    const std::uint8_t* b = buffers.bytes[i];
    EXPECT_EQ(std::count(b, b + touched[i], 0), static_cast<std::ptrdiff_t>(touched[i])) << "buffer " << i;
    EXPECT_EQ(std::count(b + touched[i], b + kChunkBufferSize, 0xA5),
              static_cast<std::ptrdiff_t>(kChunkBufferSize - touched[i]))
        << "buffer " << i << ": bytes no pass gave it are left alone";
    EXPECT_EQ(buffers.touched[i], 0u);
  }
}

}  // namespace
}  // namespace qeb
