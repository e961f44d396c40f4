#pragma once
// The cipher pass: one file through the cascade in 20,480-byte chunks,
// from an input the driver opened (standing at the body's first byte) into
// an output the driver created (after the header, if any). Owns the body
// format: pad bytes, the count byte of headerless files, where the data
// ends, and the progress display.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cipher/cascade_keys.hpp"
#include "container/settings.hpp"
#include "platform/file.hpp"

namespace qeb {

inline constexpr std::size_t kChunkSize = 20480;
// Chunks are read and written four at a time: one system call per 20,480
// bytes would bound a whole-file pass well below the file system's rate.
// Every chunk is still enciphered, counted and marked on its own.
inline constexpr std::size_t kChunksPerTransfer = 4;
inline constexpr std::size_t kTransferSize = kChunkSize * kChunksPerTransfer;
inline constexpr std::size_t kChunkBufferSize = kTransferSize + 8;  // room for the pad block

// The transfer buffer, obtained on the first pass and kept for the run.
struct ChunkBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  ChunkBuffer() = default;
  ~ChunkBuffer();
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;
};

enum class PassResult {
  done = 0,
  noBuffer = 3,
  writeFailed = 4,
  readFailed = 5,  // the input failed before its end
  shortBody = 6,   // the body ends before the recorded size: its whole blocks are restored
  wrongCount = 7,  // a headerless final count byte of 8 or more: a wrong key or damaged data
};

// `keys` are the cascade's keys for the pass's direction. inputSizeKnown
// false (a pipe, a device): a headerless body ends where the input ends,
// found by reading one byte ahead, instead of at its size. `restored`, when
// given, gets the number of bytes written to the output. Nothing is closed
// or removed here: the caller owns both files.
PassResult cipherPass(const Settings& settings, const CascadeKeys& keys, File& input, File& output,
                      ChunkBuffer& buffer, bool inputSizeKnown = true, std::int64_t* restored = nullptr);

// Pseudo-random pad bytes from FEAL-32 keyed by two readings of the clock.
void fillPadBytes(std::uint8_t* destination, std::size_t count);

}  // namespace qeb
