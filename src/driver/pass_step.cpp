#include "driver/pass_step.hpp"

#include <cstdint>
#include <span>
#include <string>

#include "container/check_record.hpp"
#include "container/file_plan.hpp"
#include "container/header.hpp"
#include "driver/messages.hpp"
#include "driver/publication_steps.hpp"
#include "fileops/dispose.hpp"
#include "fileops/pass.hpp"
#include "fileops/publication.hpp"
#include "fileops/spool.hpp"
#include "platform/clock.hpp"
#include "platform/file_status.hpp"
#include "platform/places.hpp"

namespace qeb {

namespace {

// The input as it was when its handle was opened: a regular file whose
// size, modification or change time moved while it was read gives no
// output.
bool changedWhileRead(const FileState& f) {
  FileStatus now;
  if (!f.input.read.regular) return false;
  return !f.input.in.status(now) || !unchangedSinceRead(now, f.input.read);
}

// A write into the output failed: what of it stays in a file written
// where it is, unless standard output's own file could be cut back to
// where this output began, is said.
Step writeFailed(Run& run, FileState& f) {
  const std::string reason = reasonOf(f.output.file().writeError());
  if (!withdrawOutput(f.output) && f.output.writtenInPlace())
    return endRunFor(run, f, kMsgWriteFailed, f.output.path, reason, kSlotDirectWriteFailed);
  return endRunFor(run, f, kMsgWriteFailed, f.output.path, reason);
}

// An input of unknown size has ended: the header gets its size, the time
// of its end and its check record, in place in a new file, or written
// ahead of the body held back for an output written once from its start.
Step completeHeader(Run& run, FileState& f, std::int64_t plainSize, std::uint32_t crc) {
  recordSizeAndTime(f.plan.header, plainSize, calendarSeconds());
  f.plan.fileSize = plainSize;
  f.plan.fileTime = f.plan.header.fileTime();
  putCheckRecord(f.plan.header, checkRecordFor(f.plan, run.key.key, crc));
  if (!f.spool) {
    if (rewriteSizeTimeAndRecord(f.output.file(), f.plan.header, f.output.headerAt()) != 0) return writeFailed(run, f);
    return kProceed;
  }
  // The pass's first buffer, where the system cannot move the ciphertext
  // itself: it holds nothing the pass left there.
  TransferBuffers& buffers = run.transferBuffers;
  std::span<std::uint8_t> buffer;
  if (obtainTransferBuffers(buffers, 1)) {
    buffer = {buffers.bytes[0], kTransferSize};
    buffers.touched[0] = kTransferSize;
  }
  const bool written = writeHeader(f.output.file(), f.plan.shownName, f.plan.header) == 0 &&
                       f.spool->copyTo(f.output.file(), buffer);
  wipeTransferBuffers(buffers);
  if (!written)
    return endRunFor(run, f, kMsgWriteFailed, f.output.path, reasonOf(f.output.file().writeError()),
                     kSlotDirectWriteFailed);
  return kProceed;
}

// Whether some of the file's output went where nothing takes it back: a
// stream or a device written where it is, not held back, that got the
// header written before the pass or any of the body. Standard output's
// own file written from where it stood is cut back to that first.
bool reachedStream(FileState& f, const PassCounts& counts) {
  if (withdrawOutput(f.output) || !f.output.writtenInPlace() || f.spool) return false;
  return counts.written > 0 || (f.plan.container && f.plan.mode == Mode::encrypt);
}

// The stream an output was written into, for the messages about it.
std::string streamName(const FileState& f) {
  return f.output.place == OutputPlace::standardOutput ? "standard output" : f.output.path;
}

// Encrypting with a header: the check record of the data that went
// through, into the header at the start of the new file (unless it went
// out in the header, with the whole body), or, where the header went
// ahead into a stream, the data read before the pass found again.
Step recordData(Run& run, FileState& f, const PassCounts& counts) {
  const std::uint32_t crc = counts.dataCrc;
  if (counts.leadCompleted) return kProceed;
  if (f.crcAhead) {
    if (*f.crcAhead != crc)
      return passOverDiscarding(run, f, kSlotChangedWhileReadStreamed, f.input.path, streamName(f));
    return kProceed;
  }
  putCheckRecord(f.plan.header, checkRecordFor(f.plan, run.key.key, crc));
  if (rewriteCheckRecord(f.output.file(), f.plan.header, f.output.headerAt()) != 0) return writeFailed(run, f);
  return kProceed;
}

// Decrypting a container with a check record: the record of what was
// deciphered against the one stored. A body cut short cannot match it. On
// a mismatch nothing is published and the container stays; a stream has
// had the bytes already.
Step verifyRecord(Run& run, FileState& f, std::uint32_t crc) {
  const bool cut = f.passed == PassResult::shortBody;
  const bool matched = !cut && checkRecordFor(f.plan, run.key.key, crc) == storedCheckRecord(f.plan.header);
  f.verdict = matched ? RecordVerdict::matched : RecordVerdict::mismatch;
  if (matched) return kProceed;
  const std::string detail = cut ? "it ends after " + std::to_string(f.restored) + " bytes of " +
                                       std::to_string(f.plan.fileSize)
                                 : std::string();
  if (f.output.writtenInPlace()) return passOver(run, kSlotRecordMismatchStreamed, f.input.path, detail);
  return passOverDiscarding(run, f, kSlotRecordMismatch, f.input.path, detail);
}

}  // namespace

PassWork::PassWork(Run& run, FileState& f) : keys(cascadeKeysFor(f.plan, run.key.key)) {
  setup.inputSizeKnown = f.input.read.regular;
  if (f.input.read.regular) setup.inputSize = f.input.read.size;
  setup.inputMayBePipe = f.input.read.fifo;
  setup.outputMayBePipe = f.output.place != OutputPlace::newFile;
  setup.threads = run.passThreads;
  setup.workers = &run.workers;
  setup.spool = f.spool ? &*f.spool : nullptr;
  if (sizeUnknown(run, f) && f.plan.container) setup.inputBound = run.unknownSizeBound;
  setup.text = run.text();
  setup.flushFollows = outputMustReachDisk(f.output, disposalOf(run, f));
  setup.progressOnTerminal = run.errorIsTerminal;
  const bool checksRecord = f.plan.mode == Mode::decrypt && f.plan.container && hasCheckRecord(f.plan.header);
  setup.checkData = f.plan.container && (f.plan.mode == Mode::encrypt || checksRecord);
  if (f.headerWithBody) {
    lead = headerImageOf(f.plan.shownName, f.plan.header);
    setup.lead = {lead.bytes.data(), lead.size};
    // A size known from the start is the one recorded: the check record
    // is all the header lacks. (An input that tells its size by ending
    // has it rewritten with the size and time at the end.)
    if (!sizeUnknown(run, f))
      setup.completeLead = [this, &run, &f](std::uint32_t crc) {
        putCheckRecord(f.plan.header, checkRecordFor(f.plan, run.key.key, crc));
        lead = headerImageOf(f.plan.shownName, f.plan.header);
        return true;
      };
  }
}

void runPass(PassWork& work, FileState& f, TransferBuffers& buffers) {
  work.result = cipherPass(f.plan, work.keys, f.input.in, f.output.file(), buffers, work.setup, &work.counts);
}

Step passStep(Run& run, FileState& f) {
  // The file's own keys, wiped when the pass is over.
  PassWork work(run, f);
  runPass(work, f, run.transferBuffers);
  return passOutcome(run, f, work);
}

Step passOutcome(Run& run, FileState& f, const PassWork& work) {
  const PassCounts& counts = work.counts;
  const PassResult result = work.result;
  const bool recordsSizeAtEnd = sizeUnknown(run, f) && f.plan.container;
  const bool checksRecord = f.plan.mode == Mode::decrypt && f.plan.container && hasCheckRecord(f.plan.header);
  f.restored = counts.written;
  f.passed = result;
  switch (result) {
    case PassResult::done:
    case PassResult::shortBody: break;
    case PassResult::wrongCount:
      if (reachedStream(f, counts))
        return endRunFor(run, f, kMsgWrongKey, f.input.path, streamName(f), kSlotWrongKeyStreamed);
      return endRunFor(run, f, kMsgWrongKey, f.input.path);
    case PassResult::readFailed:
      if (reachedStream(f, counts))
        return passOverDiscarding(run, f, kSlotInputReadFailedStreamed, f.input.path, streamName(f));
      return passOverDiscarding(run, f, kSlotInputReadFailed, f.input.path);
    case PassResult::inputTooLarge:
      if (f.output.start >= 0 && !withdrawOutput(f.output)) return writeFailed(run, f);
      discardOutput(run, f);
      return passOver(run, kSlotInputTooLarge, f.input.path, std::to_string(run.unknownSizeBound));
    case PassResult::noSpoolRoom: return endRunFor(run, f, kMsgWriteFailed, scratchDirectory(), f.spool->failure());
    case PassResult::noBuffer: return endRunFor(run, f, kMsgNoMemory, {});
    case PassResult::writeFailed: return writeFailed(run, f);
    case PassResult::leadFailed:
      return endRunFor(run, f, kMsgCannotCreate, f.output.path, reasonOf(f.output.file().writeError()));
  }
  if (changedWhileRead(f)) {
    if (reachedStream(f, counts))
      return passOverDiscarding(run, f, kSlotChangedWhileReadStreamed, f.input.path, streamName(f));
    return passOverDiscarding(run, f, kSlotChangedWhileRead, f.input.path);
  }
  if (recordsSizeAtEnd) return completeHeader(run, f, counts.read, counts.dataCrc);
  if (f.plan.container && f.plan.mode == Mode::encrypt) return recordData(run, f, counts);
  if (checksRecord) return verifyRecord(run, f, counts.dataCrc);
  return kProceed;
}

}  // namespace qeb
