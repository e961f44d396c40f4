#pragma once
// The transfers of a pass through three stages, read, cipher and write,
// with the stages on threads of their own and a few transfers in flight, so
// that a pass costs the slowest stage rather than the sum of the three.
//
// The stages are the pass's; this owns the order and the threads. Transfers
// are read in order on a reading thread, ciphered piece by piece on cipher
// threads (the pieces of one transfer side by side, in any order, or
// strictly in order on one thread when each piece's cipher depends on the
// one before) and written strictly in order on the calling thread once all
// their pieces are done. A pass of one thread runs every stage on the
// calling thread, one transfer at a time. The threads are the run's, kept
// from pass to pass; no stage of a pass outlives runTransfers, however it
// ends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "fileops/chunk_size.hpp"
#include "fileops/worker_pool.hpp"

namespace qeb {

// The most cipher threads a pass takes, whatever it is told: the ring they
// need stays well inside the pass's memory budget.
inline constexpr unsigned kMostCipherThreads = 16;
// Unless told, a pass takes as many threads as paid when measured, and no
// more than the processors the run may use.
inline constexpr unsigned kPassThreadsThatPay = 8;
unsigned defaultPassThreads();
// An input of one or two transfers runs on the calling thread alone: its
// stages could hardly overlap, and handing them over between threads costs
// more than it could save.
inline constexpr std::int64_t kThreadedInputBytes = 2 * static_cast<std::int64_t>(kTransferSize) + 1;
inline constexpr std::size_t kMostTransfersInFlight = 4;

// The transfer buffers, obtained as passes first need them and kept for the
// run; the bytes a pass put in a buffer are wiped when it ends, and all of
// them before the buffer is given back.
struct TransferBuffers {
  // Each buffer starts half-way into a page: the system's copies between
  // the page cache and a buffer that starts a few bytes past a page's
  // start (as large allocations do) run at a fraction of their speed on
  // some processors, and half a page keeps clear of that for any header.
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kStartInPage = kPage / 2;
  std::array<std::unique_ptr<std::uint8_t[]>, kMostTransfersInFlight> storage;
  std::array<std::uint8_t*, kMostTransfersInFlight> bytes{};  // kChunkBufferSize bytes each, in storage
  // Of each buffer, how many bytes from its start may hold data.
  std::array<std::size_t, kMostTransfersInFlight> touched{};
  std::size_t count = 0;  // obtained so far, from the first

  TransferBuffers() = default;
  ~TransferBuffers();
  TransferBuffers(const TransferBuffers&) = delete;
  TransferBuffers& operator=(const TransferBuffers&) = delete;
};

// At least `wanted` buffers (at most kMostTransfersInFlight); false when
// memory ran short, the buffers obtained so far kept.
bool obtainTransferBuffers(TransferBuffers& buffers, std::size_t wanted);
// Wipes the bytes that may hold data, and only those.
void wipeTransferBuffers(TransferBuffers& buffers);

struct TransferShape {
  // 1: every stage on the calling thread. More: a reading thread, and as
  // many cipher threads, or one when `chained`.
  unsigned threads = 1;
  // Each piece's cipher carries a chain from the one before: one cipher
  // thread, pieces in order.
  bool chained = false;
};

// How many buffers a pass of that shape keeps in flight: one being read,
// one being written, and the cipher's: one for a chain, two where several
// threads share out the pieces, so that the threads move on to the next
// transfer while the last pieces of one are done.
std::size_t transfersInFlight(TransferShape shape);

// One transfer as the stages see it.
struct Transfer {
  std::uint8_t* bytes = nullptr;  // kChunkBufferSize bytes
  std::size_t slot = 0;           // which buffer of the ring: the stages' own notes are kept by slot
  std::int64_t index = 0;         // the transfer's place in the pass, from 0
  // Set by the read stage: how many pieces the cipher stage is to be given,
  // and how many bytes from the start the stages may have put data in.
  std::size_t pieces = 0;
  std::size_t touched = 0;
  // Set by the read stage: nothing to cipher, and the write stage is to end
  // the pass here.
  bool failed = false;
};

struct TransferStages {
  // Fills the transfer; false when no transfer follows it (the input's end,
  // the data's end, or a failure noted in the transfer).
  std::function<bool(Transfer&)> read;
  // Ciphers one piece (from 0, fewer than the transfer's pieces) of what
  // the read stage left in the transfer; never called for a failed one.
  std::function<void(Transfer&, std::size_t)> cipher;
  // Writes the transfer out; false ends the pass at this transfer.
  std::function<bool(Transfer&)> write;
};

// Runs the transfers through the stages in the buffers, which must hold
// transfersInFlight(shape) of them, noting in them the bytes each buffer
// was given, for the wipe. The stages run on threads of `workers`, or,
// without it, on threads of the pass's own. Where the system refuses any of
// the threads, those already started are stopped before anything is read
// and the pass runs on the calling thread alone.
void runTransfers(TransferBuffers& buffers, TransferShape shape, const TransferStages& stages,
                  WorkerPool* workers = nullptr);

}  // namespace qeb
