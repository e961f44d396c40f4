#include "fileops/transfer_pipeline.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "cipher/wipe.hpp"
#include "platform/processors.hpp"

namespace qeb {

namespace {

// Where a buffer of the ring stands; a transfer moves through these in
// order and its buffer back to `free` once written.
enum class SlotState { free, read, ciphered };

// What the threads share, under one lock. The stages run outside it: only
// the hand-over of a buffer or a piece from one stage to the next is locked.
struct Ring {
  Ring(TransferBuffers& buffers, std::size_t size) : slots(size), state(size, SlotState::free), piecesLeft(size, 0) {
    for (std::size_t i = 0; i < size; ++i) {
      slots[i].bytes = buffers.bytes[i];
      slots[i].slot = i;
    }
  }

  std::mutex lock;
  // Each stage waits on its own condition, woken only by the stage that
  // feeds it: a transfer read wakes a cipher thread (and each thread that
  // takes a piece and leaves more wakes the next), one ciphered wakes the
  // writer, one written wakes the reader.
  std::condition_variable freed, readable, ciphered;
  std::vector<Transfer> slots;
  std::vector<SlotState> state;
  std::vector<std::size_t> piecesLeft;  // of a transfer read, the pieces not yet ciphered
  std::int64_t read = 0;                // transfers read so far
  std::int64_t claimed = 0;             // the transfer whose pieces the cipher threads take now
  std::size_t claimedPieces = 0;        // of that transfer, the pieces taken
  std::int64_t total = -1;              // the number of transfers, once the last is read
  std::size_t sleeping = 0;             // cipher threads waiting for a piece
  std::size_t wakesOwed = 0;            // of those, woken and not yet back
  bool readerDone = false;              // no transfer follows those read
  // The writer has ended the pass (its end, or a failure): the other stages
  // take up nothing more. A flag under the lock rather than the threads'
  // stop requests, whose wake-ups some thread libraries lose.
  bool stopping = false;

  std::size_t slotOf(std::int64_t index) const { return static_cast<std::size_t>(index) % slots.size(); }
  Transfer& of(std::int64_t index) { return slots[slotOf(index)]; }
  SlotState& stateOf(std::int64_t index) { return state[slotOf(index)]; }

  // What the cipher threads have yet to take up: each piece not yet taken,
  // and a transfer with none (a failed read, an empty end) as one.
  std::size_t untaken() {
    std::size_t work = 0;
    for (std::int64_t k = claimed; k < read; ++k)
      work += piecesLeft[slotOf(k)] == 0 ? 1 : of(k).pieces - (k == claimed ? claimedPieces : 0);
    return work;
  }
  // Whether to wake a sleeping cipher thread (once the lock is given up):
  // only for work that no thread already woken will take.
  bool oweWake() {
    if (sleeping <= wakesOwed || untaken() <= wakesOwed) return false;
    ++wakesOwed;
    return true;
  }
};

void readTransfers(Ring& ring, TransferBuffers& buffers, const TransferStages& stages) {
  for (std::int64_t index = 0;; ++index) {
    {
      std::unique_lock held(ring.lock);
      ring.freed.wait(held, [&] { return ring.stopping || ring.stateOf(index) == SlotState::free; });
      if (ring.stopping) break;
    }
    Transfer& transfer = ring.of(index);
    transfer.index = index;
    transfer.failed = false;
    transfer.pieces = 0;
    transfer.touched = 0;
    const bool more = stages.read(transfer);
    bool wake = false;
    {
      std::lock_guard held(ring.lock);
      std::size_t& touched = buffers.touched[transfer.slot];
      touched = std::max(touched, transfer.touched);
      ring.piecesLeft[transfer.slot] = transfer.failed ? 0 : transfer.pieces;
      ring.stateOf(index) = SlotState::read;
      ring.read = index + 1;
      if (!more) {
        ring.total = index + 1;
        ring.readerDone = true;
      }
      wake = more && ring.oweWake();
    }
    if (!more) {
      // Every cipher thread learns that nothing follows; the writer learns
      // where the pass ends.
      ring.readable.notify_all();
      ring.ciphered.notify_one();
      return;
    }
    // One cipher thread at most, which wakes another if it leaves pieces
    // behind.
    if (wake) ring.readable.notify_one();
  }
  std::lock_guard held(ring.lock);
  ring.readerDone = true;
  ring.readable.notify_all();
}

// Takes the pieces in the order they were read; with one such thread they
// are also ciphered in that order. A transfer with no piece left to take
// goes to the writer when its last piece is done, or at once if it had none.
// A thread that takes a piece and leaves more wakes one other for them, so
// threads are woken one by one, each for a piece no thread already woken
// will take, and only while pieces are left; the end of a piece and the
// taking of the next share one hold of the lock.
void cipherTransfers(Ring& ring, const TransferStages& stages) {
  std::int64_t index = -1;  // the transfer of the piece just ciphered, if any
  std::size_t piece = 0;
  const auto ready = [&] { return ring.stopping || ring.claimed < ring.read || ring.readerDone; };
  for (;;) {
    // The writer and the next cipher thread are woken once the lock is
    // given up, so that they do not wake only to wait for it.
    bool wakeWriter = false;
    bool wakeNext = false;
    {
      std::unique_lock held(ring.lock);
      if (index >= 0 && --ring.piecesLeft[ring.slotOf(index)] == 0) {
        ring.stateOf(index) = SlotState::ciphered;
        wakeWriter = true;
      }
      for (;;) {
        if (!ready()) {
          if (wakeWriter) ring.ciphered.notify_one();
          wakeWriter = false;
          // Every return counts against the wakes owed, a spurious one too:
          // a wake owed and never taken up would keep the others asleep.
          do {
            ++ring.sleeping;
            ring.readable.wait(held);
            --ring.sleeping;
            if (ring.wakesOwed > 0) --ring.wakesOwed;
          } while (!ready());
        }
        if (ring.stopping || ring.claimed >= ring.read) {
          if (wakeWriter) ring.ciphered.notify_one();
          return;
        }
        index = ring.claimed;
        if (ring.piecesLeft[ring.slotOf(index)] > 0) break;
        // Nothing to cipher: a failed read, or an empty end.
        ring.stateOf(index) = SlotState::ciphered;
        ++ring.claimed;
        wakeWriter = true;
      }
      piece = ring.claimedPieces++;
      if (ring.claimedPieces == ring.of(index).pieces) {
        ++ring.claimed;
        ring.claimedPieces = 0;
      }
      wakeNext = ring.oweWake();
    }
    if (wakeWriter) ring.ciphered.notify_one();
    if (wakeNext) ring.readable.notify_one();
    stages.cipher(ring.of(index), piece);
  }
}

// Every stage on the calling thread, in one buffer.
void runAlone(TransferBuffers& buffers, const TransferStages& stages) {
  Transfer transfer;
  transfer.bytes = buffers.bytes[0];
  for (std::int64_t index = 0;; ++index) {
    transfer.index = index;
    transfer.failed = false;
    transfer.pieces = 0;
    transfer.touched = 0;
    const bool more = stages.read(transfer);
    buffers.touched[0] = std::max(buffers.touched[0], transfer.touched);
    if (!transfer.failed)
      for (std::size_t piece = 0; piece < transfer.pieces; ++piece) stages.cipher(transfer, piece);
    if (!stages.write(transfer) || !more) return;
  }
}

}  // namespace

unsigned defaultPassThreads() { return std::min(kPassThreadsThatPay, usableProcessors()); }

TransferBuffers::~TransferBuffers() { wipeTransferBuffers(*this); }

bool obtainTransferBuffers(TransferBuffers& buffers, std::size_t wanted) {
  wanted = std::min(wanted, kMostTransfersInFlight);
  for (; buffers.count < wanted; ++buffers.count) {
    std::unique_ptr<std::uint8_t[]>& storage = buffers.storage[buffers.count];
    storage.reset(new (std::nothrow) std::uint8_t[kChunkBufferSize + 2 * TransferBuffers::kPage]);
    if (!storage) return false;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(storage.get());
    const std::uintptr_t page = (at + TransferBuffers::kPage - 1) & ~std::uintptr_t{TransferBuffers::kPage - 1};
    buffers.bytes[buffers.count] = storage.get() + (page - at) + TransferBuffers::kStartInPage;
  }
  return true;
}

void wipeTransferBuffers(TransferBuffers& buffers) {
  for (std::size_t i = 0; i < buffers.count; ++i) {
    secureWipe(buffers.bytes[i], std::min(buffers.touched[i], kChunkBufferSize));
    buffers.touched[i] = 0;
  }
}

std::size_t transfersInFlight(TransferShape shape) {
  if (shape.threads <= 1) return 1;
  return shape.chained ? 3 : 4;
}

void runTransfers(TransferBuffers& buffers, TransferShape shape, const TransferStages& stages, WorkerPool* workers) {
  const std::size_t ringSize = std::min(transfersInFlight(shape), buffers.count);
  if (ringSize < 2) return runAlone(buffers, stages);
  // Without the run's threads, the pass has threads of its own.
  std::optional<WorkerPool> own;
  if (workers == nullptr) workers = &own.emplace();

  const unsigned cipherThreads = shape.chained ? 1 : std::clamp(shape.threads, 1u, kMostCipherThreads);
  Ring ring(buffers, ringSize);
  TaskGroup crew(*workers);  // every stage given out ends before this returns
  // Every stage that started learns that the pass is over, and has ended.
  auto stopCrew = [&] {
    {
      std::lock_guard held(ring.lock);
      ring.stopping = true;
    }
    ring.freed.notify_all();
    ring.readable.notify_all();
    crew.wait();
  };
  // The cipher stages first: until the reader starts nothing is read, so a
  // thread the system refuses stops those already started and the pass
  // goes on alone.
  for (unsigned i = 0; i < cipherThreads; ++i) {
    if (!crew.submit([&] { cipherTransfers(ring, stages); })) {
      stopCrew();
      return runAlone(buffers, stages);
    }
  }
  if (!crew.submit([&] { readTransfers(ring, buffers, stages); })) {
    stopCrew();
    return runAlone(buffers, stages);
  }

  std::int64_t index = 0;
  for (;; ++index) {
    {
      std::unique_lock held(ring.lock);
      ring.ciphered.wait(held, [&] {
        return (ring.total >= 0 && index >= ring.total) ||
               (index < ring.read && ring.stateOf(index) == SlotState::ciphered);
      });
      if (ring.total >= 0 && index >= ring.total) break;
    }
    const bool more = stages.write(ring.of(index));
    {
      std::lock_guard held(ring.lock);
      ring.stateOf(index) = SlotState::free;
    }
    ring.freed.notify_one();
    if (!more) break;
  }
  stopCrew();
}

}  // namespace qeb
