#pragma once
// The units of a cipher pass: chunks of 20,480 bytes, each enciphered,
// counted and marked on its own; read and written 52 at a time (1,064,960
// bytes, the first whole number of chunks past 1 MiB), and ciphered on the
// pass's threads four at a time.
#include <cstddef>

namespace qeb {

inline constexpr std::size_t kChunkSize = 20480;
// A system call per MiB costs what a plain copy costs; smaller transfers
// bound a whole-file pass well below the file system's rate.
inline constexpr std::size_t kChunksPerTransfer = 52;
inline constexpr std::size_t kTransferSize = kChunkSize * kChunksPerTransfer;
inline constexpr std::size_t kChunkBufferSize = kTransferSize + 8;  // room for the pad block
// The share of a transfer one cipher thread takes at a time: small enough
// that every thread finds work in one or two transfers.
inline constexpr std::size_t kChunksPerPiece = 4;
inline constexpr std::size_t kPieceSize = kChunkSize * kChunksPerPiece;
inline constexpr std::size_t kPiecesPerTransfer = (kChunksPerTransfer + kChunksPerPiece - 1) / kChunksPerPiece;

}  // namespace qeb
