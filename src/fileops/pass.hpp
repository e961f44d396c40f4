#pragma once
// The cipher pass: one file through the cascade in 20,480-byte chunks.
// Enciphering appends to an output the driver created; deciphering creates
// its output. Owns the body format: pad bytes, the count byte of headerless
// files, where the data ends, and the progress display.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "container/settings.hpp"

namespace qeb {

inline constexpr std::size_t kChunkSize = 20480;
inline constexpr std::size_t kChunkBufferSize = kChunkSize + 8;  // room for the pad block

// The chunk buffer, obtained on the first pass and kept for the run.
struct ChunkBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  ChunkBuffer() = default;
  ~ChunkBuffer();
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;
};

enum class PassResult {
  done = 0,
  cannotOpenInput = 1,
  cannotOpenOutput = 2,
  noBuffer = 3,
  writeFailed = 4,  // the output has been closed and removed
  readFailed = 5,   // the input failed before its end; the output has been removed
};

PassResult cipherPass(const Settings& settings, const std::string& inputPath,
                      const std::string& outputPath, ChunkBuffer& buffer);

// Pseudo-random pad bytes from FEAL-32 keyed by two readings of the clock.
void fillPadBytes(std::uint8_t* destination, std::size_t count);

}  // namespace qeb
