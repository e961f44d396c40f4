#include "fileops/pass.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "cipher/cascade.hpp"
#include "cipher/wipe.hpp"
#include "fileops/body_rules.hpp"
#include "fileops/progress.hpp"
#include "platform/file.hpp"

namespace qeb {

namespace {

constexpr std::size_t kBlock = kBodyBlock;

}  // namespace

ChunkBuffer::~ChunkBuffer() {
  if (bytes) secureWipe(bytes.get(), kChunkBufferSize);
}

PassResult cipherPass(const FilePlan& s, const CascadeKeys& keys, File& in, File& out, ChunkBuffer& buffer,
                      bool inputSizeKnown, std::int64_t* restored) {
  if (!buffer.bytes) {
    buffer.bytes.reset(new (std::nothrow) std::uint8_t[kChunkBufferSize]);
    if (!buffer.bytes) return PassResult::noBuffer;
  }
  const bool encrypt = s.mode == Mode::encrypt;
  const BodyForm form = s.container ? BodyForm::withHeader
                        : encrypt   ? BodyForm::headerlessEncrypt
                                    : BodyForm::headerlessDecrypt;
  Progress progress(s.verbose != 0, encrypt);

  // Gives up the output: the caller must not let it pass for a whole one.
  auto abandon = [&](PassResult result) {
    progress.abandon();
    secureWipe(buffer.bytes.get(), kChunkBufferSize);
    return result;
  };

  // Where a headerless body ends: at the input's size, or where a pipe
  // runs dry, which a byte read ahead of each full transfer tells.
  const bool readAhead = !encrypt && !s.container && !inputSizeKnown;
  std::int64_t fileSize = readAhead ? std::numeric_limits<std::int64_t>::max() : std::int64_t{s.fileSize};
  std::int64_t consumed = 0;
  int carried = -1;  // the byte read ahead, if any

  std::uint8_t chainValue[kBlock] = {};
  std::int64_t chunksWritten = 0;
  std::int64_t bytesWritten = 0;
  bool finished = false;
  bool bodyCut = false;

  while (!finished) {
    ReadResult got;
    if (carried >= 0) {
      buffer.bytes[0] = static_cast<std::uint8_t>(carried);
      got = in.read(std::span<std::uint8_t>(buffer.bytes.get() + 1, kTransferSize - 1));
      ++got.count;
      carried = -1;
    } else {
      got = in.read(std::span<std::uint8_t>(buffer.bytes.get(), kTransferSize));
    }
    if (got.error) return abandon(PassResult::readFailed);
    if (readAhead) {
      std::uint8_t next = 0;
      ReadResult ahead{};
      if (got.count == kTransferSize) ahead = in.read(std::span<std::uint8_t>(&next, 1));
      if (ahead.error) return abandon(PassResult::readFailed);
      if (ahead.count == 0) fileSize = consumed + static_cast<std::int64_t>(got.count);
      else carried = next;
    }
    consumed += static_cast<std::int64_t>(got.count);
    // A transfer that came back short holds the input's final chunk, which
    // may be empty.
    const std::size_t chunks =
        got.count == kTransferSize ? kChunksPerTransfer : got.count / kChunkSize + 1;
    std::size_t ready = 0;   // bytes of the transfer buffer that go to the output
    std::int64_t marks = 0;  // chunks of this transfer that count as written
    bool finalBlockLine = false;

    for (std::size_t i = 0; i < chunks && !finished; ++i) {
      std::uint8_t* chunk = buffer.bytes.get() + i * kChunkSize;
      const std::size_t n = std::min(kChunkSize, got.count - i * kChunkSize);
      std::size_t blocks = kChunkSize / kBlock;
      const std::int64_t before = static_cast<std::int64_t>(kChunkSize) * (chunksWritten + marks);
      if (n < kChunkSize) {
        finished = true;
        fillPadBytes(chunk + n, kBlock);
        blocks = finalChunkBlocks(form, n);
        if (form == BodyForm::withHeader && blocks == 0) {
          bodyCut = !encrypt && emptyEndCutsBody(before, fileSize);
          break;
        }
        if (form == BodyForm::headerlessEncrypt) chunk[kBlock * blocks - 1] = headerlessCountByte(n);
      }

      runCascade(keys, s.chainMode, chainValue, chunk, blocks);

      std::size_t count = kBlock * blocks;
      if (!encrypt) {
        const ChunkBytes bytes = decryptedChunkBytes(s.container != 0, fileSize, before, n, kChunkSize, blocks,
                                                     n == 0 ? 0 : chunk[n - 1]);
        count = bytes.count;
        if (bytes.end == ChunkEnd::wrongCount) return abandon(PassResult::wrongCount);
        if (bytes.end == ChunkEnd::cut) bodyCut = true;
        if (bytes.end == ChunkEnd::last) {
          finished = true;
          finalBlockLine = !s.container && count > 0;
          if (count == 0) break;
        }
      }
      // Every chunk before the final one is whole, so the output bytes of
      // the transfer are contiguous.
      ready = i * kChunkSize + count;
      ++marks;
    }

    if (out.write(std::span<const std::uint8_t>(buffer.bytes.get(), ready)) != ready)
      return abandon(PassResult::writeFailed);
    bytesWritten += static_cast<std::int64_t>(ready);
    for (std::int64_t m = 0; m < marks; ++m) {
      // The line that reports the final block comes just before its mark.
      if (finalBlockLine && m == marks - 1) std::fputs("final_block ok \n", stdout);
      progress.mark();
      ++chunksWritten;
    }
  }

  progress.finish();
  secureWipe(buffer.bytes.get(), kChunkBufferSize);
  if (restored != nullptr) *restored = bytesWritten;
  return bodyCut ? PassResult::shortBody : PassResult::done;
}

}  // namespace qeb
