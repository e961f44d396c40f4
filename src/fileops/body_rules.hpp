#pragma once
// The rules of a container body's end, apart from the reading and writing
// around them: how many blocks a final chunk has in each form, and how
// many bytes of a deciphered chunk are data.
#include <cstddef>
#include <cstdint>

namespace qeb {

inline constexpr std::size_t kBodyBlock = 8;

enum class BodyForm {
  withHeader,         // the header records the plain size
  headerlessEncrypt,  // a count byte ends the final block
  headerlessDecrypt,  // the final block's last byte is that count byte
};

// The blocks the cascade runs over in a final chunk of `n` bytes (fewer
// than a whole chunk): the bytes completed to whole blocks (none when there
// are none), and when encrypting headerless one block more at a multiple
// of 8, since the count byte always needs its place.
std::size_t finalChunkBlocks(BodyForm form, std::size_t n);

// The count byte of a headerless final chunk of `n` bytes: how many bytes
// of its final block are data, 0 to 7.
std::uint8_t headerlessCountByte(std::size_t n);

// How a deciphered chunk ends the body.
enum class ChunkEnd {
  more,        // whole and not the last: all its bytes are data
  inputEnd,    // the input's final chunk, short of where the data ends: all its blocks are written
  last,        // the body's data ends in it
  cut,         // the body ends before the size its header records
  wrongCount,  // a headerless count byte of 8 or more: a wrong key or damaged data
};

struct ChunkBytes {
  std::size_t count = 0;  // bytes of the chunk that go to the output
  ChunkEnd end = ChunkEnd::more;
};

// One deciphered chunk of a body being decrypted. `before` bytes of body
// came before it; it holds `n` bytes of input (`chunkSize` unless it is
// the input's final chunk) and `blocks` deciphered blocks; `dataSize` is
// the size the header records, or where a headerless body ends (the
// input's size); `lastByte` is the chunk's deciphered byte n - 1.
ChunkBytes decryptedChunkBytes(bool withHeader, std::int64_t dataSize, std::int64_t before, std::size_t n,
                               std::size_t chunkSize, std::size_t blocks, std::uint8_t lastByte);

// A body with a header whose input ended on a chunk boundary: cut short
// when the size it records lies beyond.
bool emptyEndCutsBody(std::int64_t before, std::int64_t dataSize);

}  // namespace qeb
