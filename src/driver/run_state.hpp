#pragma once
// What the run holds from start to end, the state of the file being
// treated, and how a per-file step ends: shared by the run's own steps,
// key entry, option gathering and the publication's messages.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/wipe.hpp"
#include "container/check_record.hpp"
#include "container/file_plan.hpp"
#include "container/key.hpp"
#include "container/run_key.hpp"
#include "container/run_options.hpp"
#include "driver/config.hpp"
#include "driver/messages.hpp"
#include "fileops/pass.hpp"
#include "fileops/publication.hpp"
#include "fileops/spool.hpp"
#include "fileops/worker_pool.hpp"
#include "platform/console.hpp"
#include "platform/file_status.hpp"

namespace qeb {

struct FileState;

// -o- names standard output.
inline constexpr char kStandardOutputName[] = "-";

enum class OutputSpecKind { name, stream, directory };

// Everything that lives for the whole run.
struct Run {
  Options options;  // read-only once gathered
  RunKey key;
  MessageTable messages = builtInMessages();
  std::vector<std::string> commandWords;
  std::vector<std::string> fileNames;
  // With --recursive, beside each file name: its directory below the
  // directory named ("" at its top), or nothing for a file named itself.
  std::vector<std::optional<std::string>> treePlaces;
  OptionLines optionLines;
  KeyList keyList;
  TransferBuffers transferBuffers;
  PassThreads passThreads;
  // The passes' threads, started as the first threaded pass needs them and
  // joined when the run ends (before the buffers they worked in go).
  WorkerPool workers;
  std::string configPath;
  // The outputs written so far and the sources waiting for disposal.
  Publications publications;
  // The directories of the last file's input and output, held for the next
  // file in the same directories.
  Directory heldInputDirectory;
  Directory heldOutputDirectory;
  // What standard output and standard input are: asked once, as nothing
  // in the run moves them.
  FileIdentity standardOutput = standardOutputIdentity();
  FileIdentity standardInput = standardInputIdentity();
  // Whether progress goes to a terminal, where one line can be rewritten.
  bool errorIsTerminal = standardErrorIsTerminal();
  // What -o names (a stream, an existing directory, else a name), asked
  // for the first file and kept: the names of all the run's outputs come
  // from that one answer.
  std::optional<OutputSpecKind> outputSpecKind;
  // A named file was passed over or not completed as asked: the run goes
  // on with the rest and ends with exit code 1, so a script can tell.
  bool filePassedOver = false;
  // Standard output carries data: from then on every text the run would
  // write there goes to standard error.
  bool textToError = false;
  // The most an input of unknown size may give a container.
  std::int64_t unknownSizeBound = kLargestRecordedSize;

  // While files before the one being begun are still in flight: waits for
  // its turn (every file before it finished), false when one of them ended
  // the run; and whether its output may be prepared before that turn.
  // Unset while none is in flight.
  std::function<bool()> awaitTurn;
  std::function<bool(const FileState&)> outputMayGoAhead;

  std::FILE* text() const { return textToError ? stderr : stdout; }

  ~Run() {
    // The words may hold -k key texts, the option lines too.
    for (auto& word : commandWords) secureWipeString(word);
    for (auto& line : optionLines.lines)
      if (line) secureWipeString(*line);
  }
};

// The state of the file being treated.
struct FileState {
  Source input;   // its place, its one handle, its status when opened
  Output output;  // where its output goes and what that holds
  // The ciphertext held back until the header can go first into an output
  // written once from its start.
  std::optional<CiphertextSpool> spool;
  FilePlan plan;
  // A file found in a walked tree: its directory below the one named. It
  // is taken only as the regular file it was listed as, never through a
  // link, and its output under -oDIR/ goes to the same place below DIR.
  std::optional<std::string> treePlace;
  // How the pass ended: a body cut short is restored and published, the
  // source stays.
  PassResult passed = PassResult::done;
  std::int64_t restored = 0;
  // Encrypting into an output the header reaches ahead of the body: the
  // CRC-32 of the input, read once before the pass for its check record.
  std::optional<std::uint32_t> crcAhead;
  // Encrypting into a new file: the header and stored name go in with the
  // body's first write, not ahead of the pass.
  bool headerWithBody = false;
  // Decrypting: what the check record told of the whole key and the data.
  RecordVerdict verdict = RecordVerdict::none;
};

// How a per-file step ends: on to the next step, on to the next file, or the
// end of the run with an exit code. nextFile is the one outcome of a file
// that was passed over or not done as asked (input refused, output not
// written, source not disposed of as asked): what counts such files
// counts these.
struct Step {
  enum Kind { proceed, nextFile, endRun } kind = proceed;
  ExitCode exitCode = kExitDone;
};
inline constexpr Step kProceed{};
inline constexpr Step kNextFile{Step::nextFile, kExitDone};
inline Step endRun(ExitCode code) { return {Step::endRun, code}; }
inline Step endRun(MessageCode code) { return endRun(exitCodeOf(code)); }

// A pipe or a device tells its size only by ending: an encryption records
// the size and time of that end in the header, its room kept until then.
bool sizeUnknown(const Run& run, const FileState& f);

// The system's words for an error code, or nothing.
std::string reasonOf(int error);

// A notice about the file, which is then not done.
Step passOver(const Run& run, MessageSlot slot, std::string_view subject, std::string_view detail = {});

// A file of this run that could not be treated gets its set-aside input
// back under its own name when nothing has taken that name since; else the
// user is told where it is.
void undoSetAside(const Run& run, FileState& f);

// The one place a failed output goes: nothing of it is published, and the
// input gets its name back; where it cannot, the user is told where it is.
void discardOutput(const Run& run, FileState& f);

// A file whose output failed is passed over with a notice.
Step passOverDiscarding(const Run& run, FileState& f, MessageSlot slot, std::string_view subject,
                        std::string_view detail = {});

// A failure that ends the run, with the system's reason when there is one
// (taken before the output is discarded, which may fail in its own way).
// A notice in `slot`, when given, tells it in place of the code's message.
Step endRunFor(const Run& run, FileState& f, MessageCode code, std::string_view subject, std::string_view reason = {},
               std::optional<MessageSlot> slot = std::nullopt);

}  // namespace qeb
