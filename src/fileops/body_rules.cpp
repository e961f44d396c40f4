#include "fileops/body_rules.hpp"

#include <algorithm>

namespace qeb {

namespace {

constexpr std::int64_t kBlock = static_cast<std::int64_t>(kBodyBlock);

std::size_t wholeBlocksFor(std::size_t n) { return (n + kBodyBlock - 1) / kBodyBlock; }

// The count of data bytes of a headerless body's final chunk: its last byte
// says how many bytes of the final block are data, 0 to 7. Any other value
// was never written by an encryption (nothing).
bool headerlessFinalCount(std::size_t n, std::uint8_t lastByte, std::size_t& count) {
  if (n == 0) {
    count = 0;
    return true;
  }
  if (lastByte >= kBodyBlock) return false;
  const std::int64_t c = static_cast<std::int64_t>(n) - kBlock + lastByte;
  count = c < 0 ? 0 : std::min(static_cast<std::size_t>(c), n);
  return true;
}

}  // namespace

std::size_t finalChunkBlocks(BodyForm form, std::size_t n) {
  if (form == BodyForm::headerlessEncrypt) return n / kBodyBlock + 1;
  return wholeBlocksFor(n);
}

std::uint8_t headerlessCountByte(std::size_t n) { return static_cast<std::uint8_t>(n % kBodyBlock); }

ChunkBytes decryptedChunkBytes(bool withHeader, std::int64_t dataSize, std::int64_t before, std::size_t n,
                               std::size_t chunkSize, std::size_t blocks, std::uint8_t lastByte) {
  ChunkBytes out{kBodyBlock * blocks, n < chunkSize ? ChunkEnd::inputEnd : ChunkEnd::more};
  const std::int64_t through = before + static_cast<std::int64_t>(n);
  // A body that ends before the recorded size's last whole block is cut
  // short: only its whole blocks decipher to data; a pad-completed rest
  // would be noise.
  const std::int64_t needed = withHeader ? (dataSize + kBlock - 1) / kBlock * kBlock : 0;
  if (withHeader && n < chunkSize && through < needed) return {n / kBodyBlock * kBodyBlock, ChunkEnd::cut};
  if (through < dataSize) return out;
  out.end = ChunkEnd::last;
  if (withHeader) {
    // Where the recorded data ends; a damaged size of 0 or less gives nothing.
    out.count = dataSize <= 0 ? 0 : static_cast<std::size_t>((dataSize - 1) % static_cast<std::int64_t>(chunkSize)) + 1;
    return out;
  }
  if (!headerlessFinalCount(n, lastByte, out.count)) return {0, ChunkEnd::wrongCount};
  return out;
}

bool emptyEndCutsBody(std::int64_t before, std::int64_t dataSize) { return before < dataSize; }

}  // namespace qeb
