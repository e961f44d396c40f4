#pragma once
// The cipher pass: one file through the cascade in 20,480-byte chunks,
// from an input the driver opened (standing at the body's first byte) into
// an output the driver created (after the header, if any), read, ciphered
// and written on threads of their own when the file is large enough for
// them to pay. Owns the body format: pad bytes, the count byte of
// headerless files, where the data ends, and the progress display.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <span>

#include "cipher/cascade_keys.hpp"
#include "container/file_plan.hpp"
#include "fileops/chunk_size.hpp"
#include "fileops/spool.hpp"
#include "fileops/transfer_pipeline.hpp"
#include "platform/file.hpp"

namespace qeb {

// How many threads carry a pass (1: the calling thread alone), and the
// smallest input that takes more than one.
struct PassThreads {
  unsigned count = 1;
  std::int64_t smallestThreadedInput = kThreadedInputBytes;
  // The count holds whatever the cascade; otherwise a cheap one takes
  // fewer cipher threads (cipherThreadsThatPay).
  bool fixed = false;
};

enum class PassResult {
  done = 0,
  noBuffer = 3,
  writeFailed = 4,
  readFailed = 5,     // the input failed before its end
  shortBody = 6,      // the body ends before the recorded size: its whole blocks are restored
  wrongCount = 7,     // a headerless final count byte of 8 or more: a wrong key or damaged data
  inputTooLarge = 8,  // the input went on past inputBound
  noSpoolRoom = 9,    // the ciphertext held back found no room
  leadFailed = 10,    // the lead (PassSetup) did not all reach the output: it holds no whole header
};

// How one pass runs beyond its plan and its files.
struct PassSetup {
  // false (a pipe, a device): a headerless body ends where the input ends,
  // found by reading one byte ahead, instead of at its size, and the pass
  // takes its threads once its first transfer came whole.
  bool inputSizeKnown = true;
  // The input's size as its status gave it when it was opened, or -1: the
  // pass then asks the input itself.
  std::int64_t inputSize = -1;
  // Whether either end may be a pipe, whose buffer is then widened to
  // hold a whole transfer: each one read or written wakes the other side
  // once. Where the caller knows an end is none (its status says a
  // regular file or a device, or the output is a new file), the system is
  // not asked.
  bool inputMayBePipe = true;
  bool outputMayBePipe = true;
  PassThreads threads{};
  // The run's threads, which the pass's stages run on; without them a
  // threaded pass starts threads of its own.
  WorkerPool* workers = nullptr;
  // Given: the ciphertext is held here instead of written to the output.
  CiphertextSpool* spool = nullptr;
  // An input that goes on past this many bytes ends the pass, nothing of
  // it kept: the size a header can record, for an input whose size was
  // not known before.
  std::int64_t inputBound = std::numeric_limits<std::int64_t>::max();
  // Where the pass's report line goes: standard error while standard
  // output carries the data.
  std::FILE* text = stdout;
  // The output will be flushed to the storage device once written: the
  // disk's writing is started as it grows.
  bool flushFollows = false;
  // Standard error is a terminal: the progress of a file of more than a
  // few chunks is one line rewritten in place.
  bool progressOnTerminal = false;
  // The CRC-32 of the plain data is taken as it goes through, for the
  // check record: piece by piece on the cipher threads, before enciphering
  // or after deciphering, and combined in order.
  bool checkData = false;
  // Bytes that go ahead of the body, in one write with its first transfer
  // instead of a write of their own before the pass: a new container's
  // header and stored name. Never with a spool.
  std::span<const std::uint8_t> lead;
  // Given with the lead: called, where the first transfer holds the whole
  // body, with the CRC-32 of its plain data (checkData) just before that
  // write, to complete the lead where it lies (its check record); true
  // when it did, and the lead then goes out whole, nothing left to
  // rewrite. It runs on whatever thread writes.
  std::function<bool(std::uint32_t)> completeLead;
};

// What a pass moved, up to where it ended or failed.
struct PassCounts {
  std::int64_t read = 0;       // bytes of input taken into the body
  std::int64_t written = 0;    // bytes given to the output (or the spool)
  std::uint32_t dataCrc = 0;   // with checkData: of the plain data, as read or as restored
  bool leadCompleted = false;  // completeLead completed the lead that went out
};

// The plan gives the direction, chaining, body form, recorded size and
// whether progress is shown; `keys` are the cascade's keys for its
// direction; `buffers` are obtained as the pass needs them and kept for the
// run; `setup` says what else the pass must know of its input and output.
// `counts`, when given, gets what was read and written. Nothing is closed
// or removed here: the caller owns both files.
PassResult cipherPass(const FilePlan& plan, const CascadeKeys& keys, File& input, File& output,
                      TransferBuffers& buffers, const PassSetup& setup, PassCounts* counts = nullptr);

// The CRC-32 of all an input holds, read from its start in the pass's
// first buffer (wiped after), the input then back at its start: for an
// output that the header must reach ahead of the body, so that the check
// record goes into it first. False when the input cannot be read to its
// end, or not from its start again, or no buffer can be had; `error` gets
// the system's reason for a read that failed (0 for the others).
bool crcOfWholeInput(File& input, TransferBuffers& buffers, std::uint32_t& crc, int& error);

// Pseudo-random pad bytes from FEAL-32 keyed by two readings of the clock.
void fillPadBytes(std::uint8_t* destination, std::size_t count);

}  // namespace qeb
