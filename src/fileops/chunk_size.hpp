#pragma once
// The units of a cipher pass: chunks of 20,480 bytes, each enciphered,
// counted and marked on its own, read and written four at a time.
#include <cstddef>

namespace qeb {

inline constexpr std::size_t kChunkSize = 20480;
// One system call per 20,480 bytes would bound a whole-file pass well
// below the file system's rate.
inline constexpr std::size_t kChunksPerTransfer = 4;
inline constexpr std::size_t kTransferSize = kChunkSize * kChunksPerTransfer;
inline constexpr std::size_t kChunkBufferSize = kTransferSize + 8;  // room for the pad block

}  // namespace qeb
