#include "fileops/pass.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>

#include "cipher/cascade.hpp"
#include "cipher/wipe.hpp"
#include "platform/file.hpp"

namespace qeb {

namespace {

constexpr std::size_t kBlock = 8;
constexpr std::int64_t kMarksPerLine = 51;
constexpr char kIndent[] = "\n                 ";  // under the first mark

void progress(bool verbose, const char* text) {
  if (verbose) std::fputs(text, stderr);
}

// The count of deciphered bytes of the final chunk of a headerless file:
// its last byte says how many bytes of the final block are data, 0 to 7.
// Any other value was never written by an encryption: the key is wrong or
// the data damaged (nothing).
std::optional<std::size_t> headerlessFinalCount(const std::uint8_t* chunk, std::size_t n) {
  if (n == 0) return 0;
  if (chunk[n - 1] >= kBlock) return std::nullopt;
  std::int64_t count = static_cast<std::int64_t>(n) - static_cast<std::int64_t>(kBlock) + chunk[n - 1];
  if (count < 0) return 0;
  return std::min(static_cast<std::size_t>(count), n);
}

}  // namespace

ChunkBuffer::~ChunkBuffer() {
  if (bytes) secureWipe(bytes.get(), kChunkBufferSize);
}

PassResult cipherPass(const Settings& s, const CascadeKeys& keys, File& in, File& out, ChunkBuffer& buffer,
                      bool inputSizeKnown, std::int64_t* restored) {
  if (!buffer.bytes) {
    buffer.bytes.reset(new (std::nothrow) std::uint8_t[kChunkBufferSize]);
    if (!buffer.bytes) return PassResult::noBuffer;
  }
  const bool encrypt = s.mode == kModeEncrypt;
  const bool verbose = s.verbose != 0;

  // Gives up the output: the caller must not let it pass for a whole one.
  auto abandon = [&](PassResult result) {
    progress(verbose, "\n");
    secureWipe(buffer.bytes.get(), kChunkBufferSize);
    return result;
  };

  // Where a headerless body ends: at the input's size, or where a pipe
  // runs dry, which a byte read ahead of each full transfer tells.
  const bool readAhead = !encrypt && !s.container && !inputSizeKnown;
  std::int64_t fileSize = readAhead ? std::numeric_limits<std::int64_t>::max() : std::int64_t{s.fileSize};
  std::int64_t consumed = 0;
  int carried = -1;  // the byte read ahead, if any

  progress(verbose, encrypt ? " encrypting -->  " : " decrypting -->  ");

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
        if (s.container) {
          if (n == 0) {
            bodyCut = !encrypt && before < fileSize;
            break;
          }
          blocks = (n + kBlock - 1) / kBlock;
        } else if (encrypt) {
          blocks = n / kBlock + 1;
          chunk[kBlock * blocks - 1] = static_cast<std::uint8_t>(n % kBlock);
        } else {
          blocks = (n + kBlock - 1) / kBlock;
        }
      }

      runCascade(keys, s.chainMode, chainValue, chunk, blocks);

      std::size_t count = kBlock * blocks;
      if (!encrypt) {
        const std::int64_t through = before + static_cast<std::int64_t>(n);
        // A body that ends before the recorded size's last whole block is
        // cut short: only its whole blocks decipher to data; a
        // pad-completed rest would be noise.
        const std::int64_t needed = s.container ? (fileSize + 7) / 8 * 8 : 0;
        if (s.container && n < kChunkSize && through < needed) {
          count = n / kBlock * kBlock;
          bodyCut = true;
        } else if (through >= fileSize) {
          finished = true;
          if (s.container) {
            // Where the recorded data ends; a damaged size of 0 or less gives nothing.
            count = fileSize <= 0 ? 0
                                  : static_cast<std::size_t>((fileSize - 1) %
                                                               static_cast<std::int64_t>(kChunkSize)) + 1;
          } else {
            const std::optional<std::size_t> final = headerlessFinalCount(chunk, n);
            if (!final) return abandon(PassResult::wrongCount);
            count = *final;
            finalBlockLine = count > 0;
          }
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
      progress(verbose, "*");
      ++chunksWritten;
      if (chunksWritten % kMarksPerLine == 0) progress(verbose, kIndent);
    }
  }

  progress(verbose, encrypt ? "\n encryption ok !!!\n" : "\n decryption ok !!!\n");
  secureWipe(buffer.bytes.get(), kChunkBufferSize);
  if (restored != nullptr) *restored = bytesWritten;
  return bodyCut ? PassResult::shortBody : PassResult::done;
}

}  // namespace qeb
