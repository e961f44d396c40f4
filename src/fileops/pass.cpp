#include "fileops/pass.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cipher/cascade.hpp"
#include "cipher/cipher_path.hpp"
#include "cipher/crc32.hpp"
#include "fileops/body_rules.hpp"
#include "fileops/cipher_threads.hpp"
#include "fileops/progress.hpp"
#include "platform/console.hpp"
#include "platform/file_status.hpp"

namespace qeb {

namespace {

constexpr std::size_t kBlock = kBodyBlock;
// Where the output is flushed once written, starting the disk's writing
// every few MiB lets it go on while the pass does, instead of all of it
// waiting for the flush at the end. An output that is not flushed is left
// to the system's own writing, as any copy is.
constexpr std::int64_t kWriteBackBytes = 4 << 20;

// What the pass takes from the file's plan, read once at its start.
struct PassRules {
  bool encrypt = true;
  bool container = true;
  BodyForm form = BodyForm::withHeader;
  bool verbose = false;
  int chainMode = kChainEcb;
  // Decryption: where the data ends. A headerless body read from an input
  // of unknown size ends where the input does, which a byte read ahead of
  // each full transfer tells; until then the end is beyond any input.
  std::int64_t fileSize = 0;
  bool readAhead = false;
  std::int64_t inputBound = std::numeric_limits<std::int64_t>::max();
  std::FILE* text = stdout;
  bool checkData = false;
};

PassRules passRules(const FilePlan& s, const PassSetup& setup) {
  const bool inputSizeKnown = setup.inputSizeKnown;
  PassRules r;
  r.encrypt = s.mode == Mode::encrypt;
  r.container = s.container;
  r.form = r.container ? BodyForm::withHeader : r.encrypt ? BodyForm::headerlessEncrypt : BodyForm::headerlessDecrypt;
  r.verbose = s.verbose;
  r.chainMode = s.chainMode;
  r.readAhead = !r.encrypt && !r.container && !inputSizeKnown;
  r.fileSize = r.readAhead ? std::numeric_limits<std::int64_t>::max() : s.fileSize;
  r.inputBound = setup.inputBound;
  r.text = setup.text;
  r.checkData = setup.checkData;
  return r;
}

// A chunk of the pass: `n` bytes read, `before` bytes of whole chunks ahead of it.
struct ChunkPlace {
  std::int64_t before = 0;
  std::size_t n = 0;
};

// The chunk ends the pass: the input ended in it, or, decrypting, it holds
// the end of the data at `fileSize` (whatever follows in the input is not
// read).
bool endsThePass(const PassRules& r, std::int64_t fileSize, ChunkPlace c) {
  return c.n < kChunkSize || (!r.encrypt && c.before + static_cast<std::int64_t>(c.n) >= fileSize);
}

// Before the cipher: the blocks of the chunk to cipher. A short chunk is
// completed by pad bytes to whole blocks, and headerless encryption adds
// the count byte (in a block of its own after a whole number of blocks).
std::size_t prepareChunk(const PassRules& r, std::uint8_t* chunk, std::size_t n) {
  if (n == kChunkSize) return kChunkSize / kBlock;
  // A body of whole blocks in a container takes no pad byte.
  if (n % kBlock != 0 || r.form == BodyForm::headerlessEncrypt) fillPadBytes(chunk + n, kBlock);
  const std::size_t blocks = finalChunkBlocks(r.form, n);
  if (r.form == BodyForm::headerlessEncrypt) chunk[kBlock * blocks - 1] = headerlessCountByte(n);
  return blocks;
}

// After the cipher: what the chunk gives the output.
struct ChunkOutcome {
  std::size_t count = 0;        // bytes from the chunk's start
  bool marked = true;           // counts as a chunk written, with its mark
  bool finalBlockLine = false;  // headerless decryption reports its final block
  bool bodyCut = false;         // the body ends before the recorded size
  bool wrongCount = false;      // a headerless count byte no encryption wrote
};

ChunkOutcome chunkOutcome(const PassRules& r, std::int64_t fileSize, const std::uint8_t* chunk, ChunkPlace c,
                          std::size_t blocks) {
  ChunkOutcome o;
  if (r.container && c.n == 0) {  // an empty final chunk gives nothing
    o.marked = false;
    o.bodyCut = !r.encrypt && emptyEndCutsBody(c.before, fileSize);
    return o;
  }
  o.count = kBlock * blocks;
  if (r.encrypt) return o;
  const ChunkBytes bytes = decryptedChunkBytes(r.container, fileSize, c.before, c.n, kChunkSize, blocks,
                                               c.n == 0 ? 0 : chunk[c.n - 1]);
  o.count = bytes.count;
  switch (bytes.end) {
    case ChunkEnd::more:
    case ChunkEnd::inputEnd: break;
    case ChunkEnd::cut: o.bodyCut = true; break;
    case ChunkEnd::wrongCount: o.wrongCount = true; break;
    case ChunkEnd::last:
      o.finalBlockLine = !r.container && o.count > 0;
      o.marked = o.count > 0;
      break;
  }
  return o;
}

ChunkPlace placeOf(std::int64_t transfer, std::size_t chunk, std::size_t bytesRead) {
  return {static_cast<std::int64_t>(kChunkSize) *
              (transfer * static_cast<std::int64_t>(kChunksPerTransfer) + static_cast<std::int64_t>(chunk)),
          std::min(kChunkSize, bytesRead - chunk * kChunkSize)};
}

// The chunks of a transfer up to the one that ends the pass, if it is in
// this transfer. A transfer that came back short holds the input's final
// chunk, which may be empty.
std::size_t chunksOf(const PassRules& r, std::int64_t fileSize, std::int64_t transfer, std::size_t bytesRead) {
  const std::size_t chunks = bytesRead == kTransferSize ? kChunksPerTransfer : bytesRead / kChunkSize + 1;
  for (std::size_t i = 0; i < chunks; ++i)
    if (endsThePass(r, fileSize, placeOf(transfer, i, bytesRead))) return i + 1;
  return chunks;
}

// What the read stage tells the others of one transfer.
struct TransferNote {
  std::size_t bytesRead = 0;
  std::int64_t fileSize = 0;  // where the data ends, as far as the reader knew
  std::size_t chunks = 0;     // up to the one that ends the pass
  std::size_t blocks = 0;     // to cipher from the transfer's start
  bool last = false;          // the pass ends in this transfer
  bool tooLarge = false;      // with a failed transfer: the input went past its bound
  // The chaining values the pieces' cipher starts from where pieces are
  // deciphered apart (CBC decryption): the ciphertext block before each,
  // taken when the transfer was read.
  std::array<std::array<std::uint8_t, kBlock>, kPiecesPerTransfer> chainValues{};
  // The plain data: how many bytes from the transfer's start are data (the
  // rest are pad bytes, or lie past the recorded size), and each piece's
  // CRC-32 and count of data bytes, as the cipher stage took them.
  std::size_t dataBytes = 0;
  std::array<std::uint32_t, kPiecesPerTransfer> pieceCrcs{};
  std::array<std::size_t, kPiecesPerTransfer> pieceData{};
};

constexpr std::size_t kPieceBlocks = kPieceSize / kBlock;

// The state of one pass. Each stage keeps its own part: the reader's
// last ciphertext block, the chain of the one cipher thread of CBC
// encryption, the writer's counts; the notes go from stage to stage with
// their transfers.
struct Pass {
  const PassRules rules;
  const CascadeKeys& keys;
  File& in;
  File& out;
  CiphertextSpool* spool;
  Progress& progress;
  const bool writeBack;  // the disk's writing started as the output grows
  const std::span<const std::uint8_t> lead;
  const std::function<bool(std::uint32_t)>& completeLead;
  std::array<TransferNote, kMostTransfersInFlight> notes{};

  // The read stage.
  std::int64_t fileSize = rules.fileSize;
  std::int64_t consumed = 0;
  int carried = -1;  // the byte read ahead, if any
  // The first transfer, taken before the pass's shape was chosen, and
  // where its bytes are.
  ReadResult firstRead{};
  const std::uint8_t* firstBytes = nullptr;
  std::array<std::uint8_t, kBlock> lastCiphertext{};
  // The cipher stage, where transfers are chained (CBC encryption).
  std::array<std::uint8_t, kBlock> chain{};
  // The write stage.
  std::int64_t chunksWritten = 0;
  std::int64_t bytesWritten = 0;
  std::int64_t writtenBack = 0;  // bytes written when the disk's writing was last started
  std::uint32_t dataCrc = 0;     // of the transfers written so far
  bool leadCompleted = false;
  bool bodyCut = false;
  PassResult result = PassResult::done;

  // The next transfer's bytes from the input, whole unless the input ends
  // in it (a pipe's short reads are gathered), and the byte ahead of a
  // whole one where only that tells the end of the data. In order, on one
  // thread at a time.
  ReadResult take(std::uint8_t* bytes) {
    ReadResult got;
    if (carried >= 0) {
      bytes[0] = static_cast<std::uint8_t>(carried);
      got = in.read(std::span<std::uint8_t>(bytes + 1, kTransferSize - 1));
      ++got.count;
      carried = -1;
    } else {
      got = in.read(std::span<std::uint8_t>(bytes, kTransferSize));
    }
    if (!got.error && rules.readAhead) {
      std::uint8_t next = 0;
      ReadResult ahead{};
      if (got.count == kTransferSize) ahead = in.read(std::span<std::uint8_t>(&next, 1));
      got.error = ahead.error;
      if (ahead.count == 0) fileSize = consumed + static_cast<std::int64_t>(got.count);
      else carried = next;
    }
    return got;
  }

  bool read(Transfer& t) {
    TransferNote& note = notes[t.slot];
    ReadResult got;
    if (t.index == 0 && firstBytes != nullptr) {
      got = firstRead;
      if (t.bytes != firstBytes) std::memcpy(t.bytes, firstBytes, std::min(got.count, kTransferSize));
      firstBytes = nullptr;
    } else {
      got = take(t.bytes);
    }
    note.tooLarge = !got.error && consumed + static_cast<std::int64_t>(got.count) > rules.inputBound;
    if (got.error || note.tooLarge) {
      t.failed = true;
      t.touched = kTransferSize;  // the read may have left any part of it
      return false;
    }
    consumed += static_cast<std::int64_t>(got.count);
    note.bytesRead = got.count;
    note.fileSize = fileSize;
    note.chunks = chunksOf(rules, fileSize, t.index, got.count);
    note.blocks = 0;
    for (std::size_t i = 0; i < note.chunks; ++i) {
      const ChunkPlace c = placeOf(t.index, i, got.count);
      note.blocks += prepareChunk(rules, t.bytes + i * kChunkSize, c.n);
    }
    note.last = endsThePass(rules, fileSize, placeOf(t.index, note.chunks - 1, got.count));
    // Encrypting, every byte read is data; decrypting, the blocks up to
    // the recorded size.
    const std::int64_t start = t.index * static_cast<std::int64_t>(kTransferSize);
    note.dataBytes = rules.encrypt ? got.count
                                   : static_cast<std::size_t>(std::clamp<std::int64_t>(
                                         fileSize - start, 0, static_cast<std::int64_t>(kBlock * note.blocks)));
    // The bytes read, with the pad and count bytes of a short final chunk.
    t.touched = std::min(kChunkBufferSize, std::max(got.count, kBlock * note.blocks));
    t.pieces = (note.blocks + kPieceBlocks - 1) / kPieceBlocks;
    for (std::size_t p = 0; p < t.pieces; ++p) {
      note.chainValues[p] = lastCiphertext;
      const std::size_t end = std::min(note.blocks, (p + 1) * kPieceBlocks);
      std::memcpy(lastCiphertext.data(), t.bytes + kBlock * (end - 1), kBlock);
    }
    return !note.last;
  }

  void cipher(Transfer& t, std::size_t piece, bool chained) {
    TransferNote& note = notes[t.slot];
    const std::size_t first = piece * kPieceBlocks;
    const std::size_t blocks = std::min(note.blocks - first, kPieceBlocks);
    std::uint8_t* at = t.bytes + kBlock * first;
    const std::size_t data = std::min(kBlock * blocks, note.dataBytes - std::min(note.dataBytes, kBlock * first));
    if (rules.checkData && rules.encrypt) note.pieceCrcs[piece] = crc32({at, data});
    runCascade(keys, rules.chainMode, chained ? chain : note.chainValues[piece], at, blocks);
    if (rules.checkData && !rules.encrypt) note.pieceCrcs[piece] = crc32({at, data});
    note.pieceData[piece] = data;
  }

  bool write(Transfer& t) {
    if (t.failed) {
      result = notes[t.slot].tooLarge ? PassResult::inputTooLarge : PassResult::readFailed;
      return false;
    }
    const TransferNote& note = notes[t.slot];
    std::size_t ready = 0;   // bytes of the transfer buffer that go to the output
    std::int64_t marks = 0;  // chunks of this transfer that count as written
    bool finalBlockLine = false;
    std::size_t blocksBefore = 0;
    for (std::size_t i = 0; i < note.chunks; ++i) {
      const ChunkPlace c = placeOf(t.index, i, note.bytesRead);
      const std::size_t blocks = std::min(note.blocks - blocksBefore,
                                          kChunkSize / kBlock);  // as the read stage counted them
      blocksBefore += blocks;
      const ChunkOutcome o = chunkOutcome(rules, note.fileSize, t.bytes + i * kChunkSize, c, blocks);
      if (o.wrongCount) {
        result = PassResult::wrongCount;
        return false;
      }
      bodyCut = bodyCut || o.bodyCut;
      finalBlockLine = o.finalBlockLine;
      if (!o.marked) break;
      // Every chunk before the final one is whole, so the output bytes of
      // the transfer are contiguous.
      ready = i * kChunkSize + o.count;
      ++marks;
    }
    std::uint32_t crc = dataCrc;
    if (rules.checkData)
      for (std::size_t p = 0; p < t.pieces; ++p) crc = crc32Combine(crc, note.pieceCrcs[p], note.pieceData[p]);
    const std::span<const std::uint8_t> data(t.bytes, ready);
    if (t.index == 0 && !lead.empty()) {
      // The lead goes with the first transfer; where that is the whole
      // body, completed by what it holds.
      if (note.last && rules.checkData && completeLead) leadCompleted = completeLead(crc);
      const std::size_t stored = out.writeGathered(lead, data);
      if (stored != lead.size() + ready) {
        result = stored < lead.size() ? PassResult::leadFailed : PassResult::writeFailed;
        return false;
      }
    } else if ((spool != nullptr ? spool->write(data) : out.write(data)) != ready) {
      result = spool != nullptr ? PassResult::noSpoolRoom : PassResult::writeFailed;
      return false;
    }
    bytesWritten += static_cast<std::int64_t>(ready);
    dataCrc = crc;
    if (writeBack && bytesWritten - writtenBack >= kWriteBackBytes) {
      out.startWriteBack(0, 0);  // all of the file written so far
      writtenBack = bytesWritten;
    }
    for (std::int64_t m = 0; m < marks; ++m) {
      // The line that reports the final block comes just before its mark.
      if (finalBlockLine && m == marks - 1) writeText(rules.text, "final_block ok \n");
      progress.mark();
      ++chunksWritten;
    }
    return !note.last;
  }
};

// The shape of the pass's threads: one for a small input, no more cipher
// threads than the cascade keeps busy (unless the count is fixed), and one
// cipher thread for a chain that runs through the whole file (CBC
// encryption: the cascade is the chain's block cipher). An input of
// unknown size is taken as large here; its first transfer tells.
TransferShape passShape(const PassRules& r, const CascadeKeys& keys, PassThreads threads, const File& in,
                        bool inputSizeKnown, std::int64_t size) {
  FileStatus status;
  if (inputSizeKnown && size < 0 && in.status(status)) size = status.size;
  const bool alone = inputSizeKnown && (size < 0 || size < threads.smallestThreadedInput);
  unsigned count = std::max(threads.count, 1u);
  if (!threads.fixed) count = std::min(count, cipherThreadsThatPay(keys, r.checkData, activeCipherPath()));
  return {alone ? 1u : count, r.chainMode == kChainCbc && keys.direction == CascadeDirection::encrypt};
}

}  // namespace

PassResult cipherPass(const FilePlan& s, const CascadeKeys& keys, File& in, File& out, TransferBuffers& buffers,
                      const PassSetup& setup, PassCounts* counts) {
  const bool inputSizeKnown = setup.inputSizeKnown;
  const PassThreads threads = setup.threads;
  const PassRules rules = passRules(s, setup);
  if (!obtainTransferBuffers(buffers, 1)) return PassResult::noBuffer;
  if (setup.inputMayBePipe) in.widenPipe(kTransferSize);
  if (setup.outputMayBePipe) out.widenPipe(kTransferSize);
  TransferShape shape = passShape(rules, keys, threads, in, inputSizeKnown, setup.inputSize);
  // The total is known where the size is: what the header records, or the
  // input's size.
  const std::int64_t total = inputSizeKnown ? s.fileSize : -1;
  Progress progress(rules.verbose, rules.encrypt, total, setup.progressOnTerminal);
  Pass pass{rules,
            keys,
            in,
            out,
            setup.spool,
            progress,
            setup.flushFollows && setup.spool == nullptr,
            setup.spool == nullptr ? setup.lead : std::span<const std::uint8_t>(),
            setup.completeLead};
  if (!inputSizeKnown && shape.threads > 1) {
    // A pipe's input that ends within its first transfer is not worth the
    // threads: that transfer is read first, on this thread, and handed to
    // the pass as its own first.
    pass.firstRead = pass.take(buffers.bytes[0]);
    pass.firstBytes = buffers.bytes[0];
    buffers.touched[0] = std::max(buffers.touched[0], pass.firstRead.error ? kTransferSize : pass.firstRead.count);
    if (pass.firstRead.error || pass.firstRead.count < kTransferSize || (rules.readAhead && pass.carried < 0))
      shape.threads = 1;
  }
  // Into a spool the ring is two transfers, one read while the other is
  // ciphered and held: holding is a copy that needs no buffer of its own
  // to overlap, and the spool's memory is kept in bounds with the ring's.
  // Short of memory for the ring, the pass runs in the one buffer it has.
  const std::size_t ring = setup.spool != nullptr ? std::min<std::size_t>(2, transfersInFlight(shape))
                                                  : transfersInFlight(shape);
  if (!obtainTransferBuffers(buffers, ring)) shape.threads = 1;
  const bool chained = shape.chained;
  runTransfers(buffers, shape,
               {[&](Transfer& t) { return pass.read(t); },
                [&](Transfer& t, std::size_t piece) { pass.cipher(t, piece, chained); },
                [&](Transfer& t) { return pass.write(t); }},
               setup.workers);
  wipeTransferBuffers(buffers);
  // What went out counts a failed pass too: a stream keeps what it got.
  if (counts != nullptr) *counts = {pass.consumed, pass.bytesWritten, pass.dataCrc, pass.leadCompleted};
  // A failed pass gives up the output: the caller must not let it pass
  // for a whole one.
  if (pass.result != PassResult::done) {
    progress.abandon();
    return pass.result;
  }
  progress.finish();
  return pass.bodyCut ? PassResult::shortBody : PassResult::done;
}

bool crcOfWholeInput(File& in, TransferBuffers& buffers, std::uint32_t& crc, int& error) {
  error = 0;
  if (!obtainTransferBuffers(buffers, 1)) return false;
  std::uint8_t* bytes = buffers.bytes[0];
  std::uint32_t value = 0;
  bool read = true;
  for (;;) {
    const ReadResult got = in.read(std::span<std::uint8_t>(bytes, kTransferSize));
    buffers.touched[0] = std::max(buffers.touched[0], got.count);
    value = crc32({bytes, got.count}, value);
    if (got.error) {
      read = false;
      error = got.errorCode;
    }
    if (got.error || got.count < kTransferSize) break;
  }
  wipeTransferBuffers(buffers);
  if (!read || !in.seekTo(0)) return false;
  crc = value;
  return true;
}

}  // namespace qeb
