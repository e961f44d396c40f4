#include "fileops/transfer_pipeline.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "cipher/wipe.hpp"
#include "platform/processors.hpp"

namespace qeb {

namespace {

// Where a buffer of the ring stands; a transfer moves through these in
// order and its buffer back to `free` once written.
enum class SlotState { free, read, ciphering, ciphered };

// What the threads share, under one lock. The stages run outside it: only
// the hand-over of a buffer from one stage to the next is locked.
struct Ring {
  Ring(TransferBuffers& buffers, std::size_t size) : slots(size), state(size, SlotState::free) {
    for (std::size_t i = 0; i < size; ++i) {
      slots[i].bytes = buffers.bytes[i].get();
      slots[i].slot = i;
    }
  }

  std::mutex lock;
  // Each stage waits on its own condition, woken only by the stage that
  // feeds it: a transfer read wakes one cipher thread, one ciphered wakes
  // the writer, one written wakes the reader.
  std::condition_variable freed, readable, ciphered;
  std::vector<Transfer> slots;
  std::vector<SlotState> state;
  std::int64_t read = 0;        // transfers read so far
  std::int64_t claimed = 0;     // transfers a cipher thread has taken
  std::int64_t total = -1;      // the number of transfers, once the last is read
  bool readerDone = false;      // no transfer follows those read
  // The writer has ended the pass (its end, or a failure): the other stages
  // take up nothing more. A flag under the lock rather than the threads'
  // stop requests, whose wake-ups some thread libraries lose.
  bool stopping = false;

  Transfer& of(std::int64_t index) { return slots[static_cast<std::size_t>(index) % slots.size()]; }
  SlotState& stateOf(std::int64_t index) { return state[static_cast<std::size_t>(index) % slots.size()]; }
};

void readTransfers(Ring& ring, const TransferStages& stages) {
  for (std::int64_t index = 0;; ++index) {
    {
      std::unique_lock held(ring.lock);
      ring.freed.wait(held, [&] { return ring.stopping || ring.stateOf(index) == SlotState::free; });
      if (ring.stopping) break;
    }
    Transfer& transfer = ring.of(index);
    transfer.index = index;
    transfer.failed = false;
    const bool more = stages.read(transfer);
    {
      std::lock_guard held(ring.lock);
      ring.stateOf(index) = SlotState::read;
      ring.read = index + 1;
      if (!more) {
        ring.total = index + 1;
        ring.readerDone = true;
      }
    }
    if (!more) {
      // Every cipher thread learns that nothing more comes, and the writer
      // where the pass ends.
      ring.readable.notify_all();
      ring.ciphered.notify_one();
      return;
    }
    ring.readable.notify_one();
  }
  std::lock_guard held(ring.lock);
  ring.readerDone = true;
  ring.readable.notify_all();
}

// Takes the transfers in the order they were read; with one such thread
// they are also ciphered in that order.
void cipherTransfers(Ring& ring, const TransferStages& stages) {
  for (;;) {
    std::int64_t index;
    {
      std::unique_lock held(ring.lock);
      ring.readable.wait(held, [&] { return ring.stopping || ring.claimed < ring.read || ring.readerDone; });
      if (ring.stopping || ring.claimed >= ring.read) return;
      index = ring.claimed++;
      ring.stateOf(index) = SlotState::ciphering;
    }
    Transfer& transfer = ring.of(index);
    if (!transfer.failed) stages.cipher(transfer);
    {
      std::lock_guard held(ring.lock);
      ring.stateOf(index) = SlotState::ciphered;
    }
    ring.ciphered.notify_one();
  }
}

// Starts a thread; false when the system has none to give.
template <typename Body>
bool start(std::vector<std::jthread>& crew, Body body) {
  try {
    crew.emplace_back(std::move(body));
    return true;
  } catch (const std::exception&) {  // std::system_error, std::bad_alloc
    return false;
  }
}

// Every stage on the calling thread, in one buffer.
std::size_t runAlone(TransferBuffers& buffers, const TransferStages& stages) {
  Transfer transfer;
  transfer.bytes = buffers.bytes[0].get();
  for (std::int64_t index = 0;; ++index) {
    transfer.index = index;
    transfer.failed = false;
    const bool more = stages.read(transfer);
    if (!transfer.failed) stages.cipher(transfer);
    if (!stages.write(transfer) || !more) return 1;
  }
}

}  // namespace

unsigned defaultPassThreads() { return std::min(kPassThreadsThatPay, usableProcessors()); }

TransferBuffers::~TransferBuffers() { wipeTransferBuffers(*this, count); }

bool obtainTransferBuffers(TransferBuffers& buffers, std::size_t wanted) {
  wanted = std::min(wanted, kMostTransfersInFlight);
  for (; buffers.count < wanted; ++buffers.count) {
    buffers.bytes[buffers.count].reset(new (std::nothrow) std::uint8_t[kChunkBufferSize]);
    if (!buffers.bytes[buffers.count]) return false;
  }
  return true;
}

void wipeTransferBuffers(TransferBuffers& buffers, std::size_t used) {
  for (std::size_t i = 0; i < std::min(used, buffers.count); ++i)
    secureWipe(buffers.bytes[i].get(), kChunkBufferSize);
}

std::size_t transfersInFlight(TransferShape shape) {
  if (shape.threads <= 1) return 1;
  const std::size_t cipherThreads = shape.chained ? 1 : std::min(shape.threads, kMostCipherThreads);
  return 2 * cipherThreads + 2;
}

std::size_t runTransfers(TransferBuffers& buffers, TransferShape shape, const TransferStages& stages) {
  const std::size_t ringSize = std::min(transfersInFlight(shape), buffers.count);
  if (ringSize < 2) return runAlone(buffers, stages);

  Ring ring(buffers, ringSize);
  std::vector<std::jthread> crew;  // every thread joined when this returns
  const unsigned cipherThreads = shape.chained ? 1 : std::min(shape.threads, kMostCipherThreads);
  try {
    crew.reserve(cipherThreads + 1);
  } catch (const std::bad_alloc&) {
    return runAlone(buffers, stages);
  }
  // Every stage that started learns that the pass is over, and is joined.
  auto stopCrew = [&] {
    {
      std::lock_guard held(ring.lock);
      ring.stopping = true;
    }
    ring.freed.notify_all();
    ring.readable.notify_all();
    crew.clear();  // joins every thread
  };
  // The cipher threads first: until the reader starts nothing is read, so
  // a thread the system refuses stops those already started and the pass
  // goes on alone.
  for (unsigned i = 0; i < cipherThreads; ++i) {
    if (!start(crew, [&] { cipherTransfers(ring, stages); })) {
      stopCrew();
      return runAlone(buffers, stages);
    }
  }
  if (!start(crew, [&] { readTransfers(ring, stages); })) {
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
  return static_cast<std::size_t>(std::min<std::int64_t>(ring.read, static_cast<std::int64_t>(ringSize)));
}

}  // namespace qeb
