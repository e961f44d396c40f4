#include "driver/run.hpp"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cipher/wipe.hpp"
#include "container/file_plan.hpp"
#include "container/header.hpp"
#include "container/key.hpp"
#include "container/keycheck.hpp"
#include "container/listing.hpp"
#include "container/restored_name.hpp"
#include "container/run_key.hpp"
#include "container/run_options.hpp"
#include "driver/cipher_switch.hpp"
#include "driver/config.hpp"
#include "driver/key_outcome.hpp"
#include "driver/messages.hpp"
#include "driver/options.hpp"
#include "fileops/dispose.hpp"
#include "fileops/names.hpp"
#include "fileops/pass.hpp"
#include "fileops/spool.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/directory.hpp"
#include "platform/error_text.hpp"
#include "platform/file.hpp"
#include "platform/files.hpp"
#include "platform/interrupt.hpp"
#include "platform/new_file.hpp"
#include "platform/paths.hpp"
#include "platform/places.hpp"
#include "platform/self.hpp"
#include "platform/system_words.hpp"
#include "platform/text.hpp"

namespace qeb {

namespace {

// A source whose output is whole and published, waiting for that output
// and its directory entry to reach the disk before it goes.
struct WaitingSource {
  std::string inputPath;  // for notices
  Directory inputDirectory;
  std::string inputName;
  FileStatus read;
  Disposal disposal = Disposal::remove;
  bool setAside = false;  // the input is under its ".$$$" name
  File toWipe;            // -s1: the source, opened for overwriting
  std::string outputPath;
  NewFile output;  // the published output, or
  File direct;     // the file written where it is
  bool flushOutput = true;
  Directory outputDirectory;  // open while its entry is still to flush
};

// Sources wait in groups: their outputs are flushed together, so that the
// disk's work for one overlaps the others', and then each source goes in
// the order of the files. A power cut leaves every file's source, its
// output on the disk, or both. The bounds keep the handles and the data to
// flush at once small.
struct SourceGroup {
  static constexpr std::size_t kMostFiles = 32;
  static constexpr std::int64_t kMostBytes = std::int64_t{32} << 20;
  std::vector<WaitingSource> files;
  std::int64_t bytes = 0;
};

// The last output directory asked about, by its text and the directory held.
struct SystemDirectoryAnswer {
  std::string directory;
  FileIdentity identity;
  bool system = false;
};

// Everything that lives for the whole run.
struct Run {
  Options options;  // read-only once gathered
  RunKey key;
  MessageTable messages = builtInMessages();
  std::vector<std::string> commandWords;
  std::vector<std::string> fileNames;
  OptionLines optionLines;
  KeyList keyList;
  TransferBuffers transferBuffers;
  PassThreads passThreads;
  std::string configPath;
  RunOutputs written;  // outputs of the files treated so far
  SourceGroup waiting;  // sources to dispose of once their outputs are on the disk
  // The directories of the last file's input and output, held for the next
  // file in the same directories.
  Directory heldInputDirectory;
  Directory heldOutputDirectory;
  SystemDirectoryAnswer lastSystemDirectoryAnswer;
  // What standard output is: asked once, as nothing in the run moves it.
  FileIdentity standardOutput = standardOutputIdentity();
  // Whether -o names a stream, asked for the first file and kept: the
  // names of all the run's outputs come from that one answer.
  std::optional<bool> outputSpecNamesStream;
  // A named file was passed over or not completed as asked: the run goes
  // on with the rest and ends with exit code 1, so a script can tell.
  bool filePassedOver = false;
  // Standard output carries data: from then on every text the run would
  // write there goes to standard error.
  bool textToError = false;
  // The most an input of unknown size may give a container.
  std::int64_t unknownSizeBound = kLargestRecordedSize;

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
  InputPlace input;  // its directory, its name there, its path
  std::string originalInputName;  // before a set-aside
  std::string originalInputPath;
  File in;          // the one handle the input is read through
  FileStatus read;  // the input's status when it was opened
  std::string outputPath;
  // The input's directory when the output goes beside it, else one of its own.
  const Directory* outputDirectory = nullptr;
  Directory ownOutputDirectory;
  std::string outputName;  // in outputDirectory
  // Where the output goes: a new file, published whole at the end, or
  // straight into a device, a FIFO or the file of standard output.
  NewFile newFile;
  File direct;
  bool writesDirectly = false;
  bool toStandardOutput = false;  // the output is the file standard output is
  // A pipe or a device: its size is known only when it has ended.
  bool sizeUnknown = false;
  // The ciphertext held back until the header can go first into an output
  // written once from its start.
  std::optional<CiphertextSpool> spool;
  // What the output name holds now goes, when the output is published, to
  // a backup name, or is replaced in one step.
  bool backsUpAtPublication = false;
  bool replacesAtPublication = false;
  FileIdentity replaced;  // what the output name held when the file was prepared
  bool outputFlushed = false;  // on the disk before its publication
  FilePlan plan;
  bool inputIsTemporary = false;
  // The body ended before the size its header records: what it held is
  // restored and published, the source stays.
  bool bodyCut = false;
  std::int64_t restored = 0;

  File& output() { return writesDirectly ? direct : newFile.file(); }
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
constexpr Step kProceed{};
constexpr Step kNextFile{Step::nextFile, kExitDone};
Step endRun(ExitCode code) { return {Step::endRun, code}; }
Step endRun(MessageCode code) { return endRun(exitCodeOf(code)); }

bool isKeyOption(const char* word) {
  return (word[0] == '-' || word[0] == '/') && (word[1] == 'k' || word[1] == 'K');
}

// A -k text on the command line can be read by every user of the machine
// through the process list: our own copy is taken, the original blanked.
void takeCommandWords(int argc, char** argv, std::vector<std::string>& words) {
  // Room for all at once: a growing vector would move short key texts and
  // free their old places without clearing them.
  words.reserve(static_cast<std::size_t>(argc));
  for (int i = 1; i < argc; ++i) {
    words.emplace_back(argv[i]);
    if (isKeyOption(argv[i])) std::memset(argv[i] + 2, 0, std::strlen(argv[i] + 2));
  }
}

// The same for -k words in the environment variable's value.
void blankKeyWords(char* value) {
  if (value == nullptr) return;
  for (char* p = value; *p != '\0';) {
    char* end = p;
    while (*end != '\0' && *end != ' ') ++end;
    if (end - p >= 2 && isKeyOption(p))
      for (char* q = p + 2; q < end; ++q) *q = ' ';
    p = *end == ' ' ? end + 1 : end;
  }
}

std::string configPathOf(const std::string& executable) {
  if (executable.empty()) return {};
  PathParts parts = splitPath(executable);
  parts.extension = ".cfg";
  return joinPath(parts);
}

KeyPrompts promptsOf(const MessageTable& messages) {
  return {messages.slots[kSlotFirstKeyPrompt], messages.slots[kSlotSecondKeyPrompt],
          messageText(messages, kMsgEmptyKey), messageText(messages, kMsgKeysDiffer), {}};
}

// A key text that encrypting must not take: an empty one (the format would
// make it 16 spaces, or 16 zero bytes for ';'), a bare -k before the word
// meant as the key, =HEX with other than 32 hexadecimal digits. One with
// more characters than count is taken with a notice: 16 count with IDEA,
// only 8 with FEAL-N and DES alone, which take key bytes 0-7. Decrypting
// converts every text as it always has, so that every container ever
// written stays readable.
RunEnd judgeKeyText(KeyTextCheck check, const Options& s, const MessageTable& messages) {
  if (s.mode != Mode::encrypt) return std::nullopt;
  const bool idea = (static_cast<unsigned>(s.cipherMask) & kCipherIdea) != 0;
  switch (check) {
    case KeyTextCheck::sound: return std::nullopt;
    case KeyTextCheck::empty: showMessage(messages, kMsgEmptyKey); return exitCodeOf(kMsgEmptyKey);
    case KeyTextCheck::emptyLiteral: showNotice(messages, kSlotEmptyLiteralKey); return exitCodeOf(kMsgEmptyKey);
    case KeyTextCheck::emptyBeforeWord:
      showNotice(messages, kSlotKeyAfterBareK);
      return exitCodeOf(kMsgEmptyKey);
    case KeyTextCheck::badHex: showNotice(messages, kSlotBadHexKey); return exitCodeOf(kMsgEmptyKey);
    case KeyTextCheck::cut: showNotice(messages, idea ? kSlotKeyCut : kSlotKeyCutToEight); return std::nullopt;
    case KeyTextCheck::beyondEight:
      if (!idea) showNotice(messages, kSlotKeyCutToEight);
      return std::nullopt;
    case KeyTextCheck::emptyKeyFile: showNotice(messages, kSlotEmptyKeyFile); return exitCodeOf(kMsgEmptyKey);
  }
  return std::nullopt;
}

// Whether the file is a container whose cascade takes IDEA. Only a regular
// file is looked into: a FIFO or a device would lose what is read from it.
bool containerTakesIdea(const std::string& path) {
  std::string name;
  Directory directory = Directory::holding(path, name);
  FileStatus status;
  if (!directory.isOpen() || !directory.status(name, status) || !status.regular) return false;
  File in = directory.openToRead(name, false);
  ContainerHeader header;
  std::string storedName;
  return in.isOpen() && in.status(status) && status.regular &&
         readHeader(in, header, storedName) == ReadHeaderResult::ok && (header.cipherMask() & kCipherIdea) != 0;
}

// A key typed to decrypt is asked for twice when a wrong one could cost
// the sources (-s, -s1) and the key check cannot tell it: the check
// vouches for key bytes 0-7 only, IDEA takes all 16, and a headerless file
// has no check at all.
bool decryptionTypesKeyTwice(const Run& run) {
  const Options& s = run.options;
  if (s.mode != Mode::decrypt || s.sourceDisposal == Disposal::keep) return false;
  if (!s.container) return true;
  for (const std::string& name : run.fileNames) {
    // The name decryption would find: as given, or with .QEB added.
    FileStatus status;
    const bool retry = splitPath(name).extension.empty() && !linkStatus(name, status);
    if (containerTakesIdea(retry ? name + kContainerExtension : name)) return true;
  }
  return false;
}

// The first input of the run that is the file standard input is (/dev/stdin,
// /dev/fd/0, the name of the file it was redirected from), or null.
const std::string* inputOnStandardInput(const Run& run) {
  const FileIdentity standardInput = standardInputIdentity();
  if (!standardInput.known()) return nullptr;
  const Options& s = run.options;
  if (s.listFile && identityOf(*s.listFile) == standardInput) return &*s.listFile;
  for (const std::string& name : run.fileNames) {
    if (identityOf(name) == standardInput) return &name;
    // The name decryption may try in its place.
    if (s.mode == Mode::decrypt && s.container && splitPath(name).extension.empty() &&
        identityOf(name + kContainerExtension) == standardInput)
      return &name;
  }
  return nullptr;
}

RunEnd obtainKey(Run& run) {
  const Options& s = run.options;
  const KeyPrompts prompts = promptsOf(run.messages);
  KeyNotes notes;
  KeyResult result;
  std::string chosen;
  KeyChoice choice = KeyChoice::typeKey;
  // Where standard input carries an input, its bytes are never taken for a
  // key or a key number: the first line of a plain text would key the rest.
  const std::string* dataInput = inputOnStandardInput(run);
  const KeySource source = dataInput != nullptr ? KeySource::terminalOnly : KeySource::terminalOrStandardInput;
  const std::string_view dataName = dataInput != nullptr ? std::string_view(*dataInput) : std::string_view();
  if (run.keyList.has(1)) {
    choice = chooseKeyEntry(run.keyList, source, chosen, run.messages.slots[kSlotKeyNumberPrompt]);
    if (choice == KeyChoice::noTerminal) return keyOutcome(KeyResult::noTerminal, notes.keyFile, run.messages, dataName);
    if (choice == KeyChoice::noSuchNumber) {
      showMessage(run.messages, kMsgNoSuchKeyNumber);
      return exitCodeOf(kMsgNoSuchKeyNumber);
    }
  }
  if (choice == KeyChoice::chosen) {
    result = getKey(KeyEntry::once, source, &chosen, run.key.key, prompts, &notes);
    secureWipeString(chosen);
  } else {
    // A key to encrypt with is typed twice; a wrong one to decrypt with is
    // only refused, where the key check can tell it.
    const bool twice = s.mode == Mode::encrypt || decryptionTypesKeyTwice(run);
    KeyPrompts typed = prompts;
    if (twice && s.mode == Mode::decrypt)
      typed.notice = "qeb: " + run.messages.slots[kSlotKeyTypedTwiceToDecrypt];
    result = getKey(twice ? KeyEntry::twice : KeyEntry::once, source, nullptr, run.key.key, typed, &notes);
  }
  if (RunEnd end = keyOutcome(result, notes.keyFile, run.messages, dataName)) return end;
  if (notes.controlCodes) showNotice(run.messages, kSlotControlCodesInKey);
  return judgeKeyText(notes.check, s, run.messages);
}

// The last -k names a pipe, a FIFO or a device: read now, once, and never
// when it is standard input that carries an input of the run.
RunEnd keyFromStream(Run& run, KeyTextCheck& check) {
  const KeySource source = inputOnStandardInput(run) != nullptr ? KeySource::terminalOnly
                                                                : KeySource::terminalOrStandardInput;
  KeyFileProblem problem;
  const KeyResult result = deriveKey(*run.options.keyStreamText, run.key.key, &problem, source);
  if (RunEnd end = keyOutcome(result, problem, run.messages)) return end;
  if (problem.empty) check = KeyTextCheck::emptyKeyFile;
  return std::nullopt;
}

// The options from their sources, in order: defaults, the environment
// variable, the configuration option line (with the command line applied
// once before it, so that its -eN or -dN chooses the line), the command
// line, the list file. A -k among them derives the run's key.
RunEnd gatherOptions(Run& run) {
  Options& s = run.options;
  Key& key = run.key.key;
  setDefaults(s);
  char* environment = const_cast<char*>(environmentValue("QEB"));
  std::vector<std::string> environmentWords = splitWords(environment);
  blankKeyWords(environment);
  if (environment != nullptr) overwriteEnvironmentValue("QEB", environment);
  std::optional<std::string> listWord;  // the @ word in force, from the passes with names
  RunEnd end = parseOptions(environmentWords, s, key, {&run.fileNames, "the variable QEB", &listWord}, run.messages);
  for (auto& word : environmentWords) secureWipeString(word);
  if (end) return end;

  run.configPath = configPathOf(executablePath());
  std::string reason;
  bool configNotUtf8 = false;
  ConfigResult config = run.configPath.empty() ? ConfigResult::missing
                                               : readConfig(run.configPath, run.optionLines,
                                                            run.keyList, run.messages, &reason, &configNotUtf8);
  if (config == ConfigResult::readError) {
    showMessage(run.messages, kMsgReadFailed, run.configPath, reason);
    return exitCodeOf(kMsgReadFailed);
  }
  // Where typed keys always arrive as UTF-8, a key of another encoding in
  // the file could never match one typed.
  if (config == ConfigResult::read && configNotUtf8 && typedKeysAreUtf8())
    showNotice(run.messages, kSlotConfigNotUtf8, run.configPath);
  if (config == ConfigResult::read) {
    if ((end = parseOptions(run.commandWords, s, key, {}, run.messages))) return end;
    if (s.optionSet >= 0 && s.optionSet < kOptionLineCount) {
      const auto& line = run.optionLines.lines[static_cast<std::size_t>(s.optionSet)];
      if (line) {
        std::vector<std::string> lineWords = splitWords(line->c_str());
        const std::string origin = "Opt" + std::to_string(s.optionSet) + " of " + run.configPath;
        end = parseOptions(lineWords, s, key, {&run.fileNames, origin, &listWord}, run.messages);
        for (auto& word : lineWords) secureWipeString(word);
        if (end) return end;
      }
    }
  }
  if ((end = parseOptions(run.commandWords, s, key, {&run.fileNames, {}, &listWord}, run.messages))) return end;
  if (s.listFile) {
    std::string listReason;
    switch (readListFile(*s.listFile, run.fileNames, &listReason)) {
      case ListResult::read: break;
      case ListResult::cannotOpen:
      case ListResult::readError:
      case ListResult::refused:
        showMessage(run.messages, kMsgCannotRead, *s.listFile, listReason);
        run.filePassedOver = true;
        break;
      case ListResult::noMemory: showMessage(run.messages, kMsgNoMemory); return exitCodeOf(kMsgNoMemory);
    }
  }
  return std::nullopt;
}

// The key is derived: the -k texts among the command-line words and the
// option lines are no longer needed.
void wipeKeyTexts(Run& run) {
  for (auto& word : run.commandWords)
    if (word.size() >= 2 && isKeyOption(word.c_str())) secureWipeString(word);
  for (auto& line : run.optionLines.lines)
    if (line) secureWipeString(*line);
}

// A notice about the file, which is then not done.
Step passOver(const Run& run, MessageSlot slot, std::string_view subject, std::string_view detail = {}) {
  showNotice(run.messages, slot, subject, detail);
  return kNextFile;
}

// The confirmation a header with unknown flags needs: only y or Y goes on.
// Only a person at the terminal can give it. Without one the file is
// passed over, and nothing is read from standard input: it may be the very
// container, whose next byte would be taken as the answer. Asked and
// answered on that terminal, like the key.
Step confirmUnknownFlags(const Run& run, const std::string& path) {
  KeyReader keys;
  if (!keys.onTerminal()) return passOver(run, kSlotUnknownFlagsUnasked, path);
  keys.show(noticeLine(run.messages, kSlotConfirmQuestion, path));
  keys.show(run.messages.slots[kSlotConfirmAnswer]);
  const KeyCode answer = keys.readKey();
  keys.show("\n");
  if (answer.status == InputStatus::ok && (answer.code == 'y' || answer.code == 'Y')) return kProceed;
  return endRun(kExitPassedOver);
}

// A file of this run that could not be treated gets its set-aside input
// back under its own name when nothing has taken that name since; else the
// user is told where it is.
void undoSetAside(const Run& run, FileState& f) {
  if (!f.inputIsTemporary) return;
  if (f.input.directory.renameNoReplace(f.input.name, f.originalInputName) == RenameResult::done) {
    f.input.name = f.originalInputName;
    f.input.path = f.originalInputPath;
    f.inputIsTemporary = false;
    releaseSetAside();
    return;
  }
  showNotice(run.messages, kSlotLeftAsTemporary, f.input.path);
}

// The one place a failed output goes: nothing of it is published, and the
// input gets its name back.
void discardOutput(const Run& run, FileState& f) {
  f.newFile.discard();
  undoSetAside(run, f);
}

// A file whose output failed is passed over with a notice.
Step passOverDiscarding(const Run& run, FileState& f, MessageSlot slot, std::string_view subject,
                        std::string_view detail = {}) {
  const std::string why(detail);  // the discard may change what a reason refers to
  discardOutput(run, f);
  return passOver(run, slot, subject, why);
}

// A failure that ends the run, with the system's reason when there is one
// (taken before the output is discarded, which may fail in its own way).
// A notice in `slot`, when given, tells it in place of the code's message.
Step endRunFor(const Run& run, FileState& f, MessageCode code, std::string_view subject,
               std::string_view reason = {}, std::optional<MessageSlot> slot = std::nullopt) {
  const std::string why(reason);
  discardOutput(run, f);
  if (slot) showNotice(run.messages, *slot, subject, why);
  else showMessage(run.messages, code, subject, why);
  return endRun(code);
}

// The system's words for an error a file recorded, or nothing.
std::string reasonOf(int error) { return error != 0 ? errorText(error) : std::string(); }

// Opens the input once, through its directory held open; the header, the
// stored name and the body are all read through this one handle, and the
// set-aside and the disposal name it in that directory. Without
// waitForWriter a FIFO without a writer does not hold up the run.
// A directory opens too, but is no file to read. `reason` gets the system's
// words for a file that cannot be had.
bool openInput(FileState& f, bool waitForWriter, std::string& reason) {
  f.input.directory = Directory::holdingAgain(f.input.path, f.input.name, f.input.directory);
  if (f.input.directory.isOpen()) f.in = f.input.directory.openToRead(f.input.name, waitForWriter);
  if (!f.input.directory.isOpen() || !f.in.isOpen() || !f.in.status(f.read)) {
    reason = lastErrorText();
    f.in = File();
    return false;
  }
  if (f.read.directory) {
    reason = isDirectoryText();
    f.in = File();
    return false;
  }
  return true;
}

// `atOutput`: what the output name itself is now (unknown when free).
Step setAside(const Run& run, FileState& f, const FileIdentity& atOutput) {
  f.originalInputName = f.input.name;
  f.originalInputPath = f.input.path;
  if (setAsideInput(f.input, f.read.identity, f.outputPath, atOutput, f.inputIsTemporary) ==
      SetAsideResult::failed) {
    showNotice(run.messages, kSlotCannotSetAside, f.originalInputPath);
    if (f.inputIsTemporary) showNotice(run.messages, kSlotLeftAsTemporary, f.input.path);
    return kNextFile;
  }
  if (f.inputIsTemporary) {
    guardSetAside(f.input.directory, f.input.name, f.originalInputName);
    // The rename is a change of the file's status: the change time it sets
    // is the one the disposal compares, as long as the data is as opened.
    FileStatus now;
    if (f.in.status(now) && now.size == f.read.size && now.modified == f.read.modified &&
        now.modifiedNanoseconds == f.read.modifiedNanoseconds) {
      f.read.changed = now.changed;
      f.read.changedNanoseconds = now.changedNanoseconds;
    }
  }
  return kProceed;
}

// -o- names standard output.
constexpr char kStandardOutputName[] = "-";
// The stored name of an input of unknown size whose output -o does not
// name.
constexpr char kUnnamedInputName[] = "STDIN";

// An output named by -o that is a stream already (standard output, a FIFO,
// a character device) is written as it is, in every mode; no name is made
// from it.
bool namesStream(const Run& run, const std::string& spec) {
  if (spec == kStandardOutputName) return true;
  FileStatus status;
  return fileStatus(spec, status) &&
         (status.characterDevice || status.fifo || status.identity == run.standardOutput);
}

bool outputSpecNamesStream(Run& run) {
  if (!run.options.outputSpec) return false;
  if (!run.outputSpecNamesStream) run.outputSpecNamesStream = namesStream(run, *run.options.outputSpec);
  return *run.outputSpecNamesStream;
}

std::string nameOnly(const std::string& path) {
  const PathParts parts = splitPath(path);
  return joinPath({{}, {}, parts.base, parts.extension});
}

// Where the file's output goes. A pipe or a device lends no directory to
// its output: a bare name lands in the current directory, never beside
// /dev/stdin.
std::string outputPathFor(Run& run, const FileState& f, OutputKind kind, std::string_view restored) {
  const std::optional<std::string>& spec = run.options.outputSpec;
  if (outputSpecNamesStream(run)) return *spec;
  const std::string source = f.read.regular ? f.input.path : nameOnly(f.input.path);
  return deriveOutputPath(kind, source, spec, run.fileNames.size(), restored);
}

// The name a container of an input of unknown size stores: the output's
// as -o gives it, without the container's extension, else a fixed one.
std::string storedNameSourceOf(const Run& run, const FileState& f) {
  if (!run.options.outputSpec || namesStream(run, f.outputPath)) return kUnnamedInputName;
  PathParts parts = splitPath(f.outputPath);
  if (isContainerExtension(parts.extension)) {
    const PathParts inner = splitPath(parts.base);
    parts.base = inner.base;
    parts.extension = inner.extension;
  }
  const std::string name = parts.base + parts.extension;
  return name.empty() ? std::string(kUnnamedInputName) : name;
}

// A character device, a FIFO or the file of standard output is written
// where it is: no backup, no temporary, no rename, no mode or time, and it
// is never removed.
Step prepareDirectOutput(Run& run, FileState& f, const FileStatus& target) {
  if (target.identity == f.read.identity) return passOver(run, kSlotOutputReachesInput, f.outputPath);
  f.writesDirectly = true;
  f.toStandardOutput = target.identity == run.standardOutput;
  if (f.toStandardOutput) run.textToError = true;
  f.direct = f.toStandardOutput ? File::standardOutput() : f.outputDirectory->openToWriteInPlace(f.outputName);
  FileStatus opened;
  if (!f.direct.isOpen()) return endRunFor(run, f, kMsgCannotCreate, f.outputPath, lastErrorText());
  if (!f.direct.status(opened) || !(opened.identity == target.identity))
    return endRunFor(run, f, kMsgCannotCreate, f.outputPath);
  return kProceed;
}

// Whether the output's directory is one of the system's own. Asked once
// while the run holds that directory from file to file under the same text.
bool inSystemDirectory(Run& run, const FileState& f) {
  const PathParts parts = splitPath(f.outputPath);
  const std::string directory = joinPath({parts.drive, parts.directory, {}, {}});
  const FileIdentity& held = f.outputDirectory->identity();
  SystemDirectoryAnswer& last = run.lastSystemDirectoryAnswer;
  if (held.known() && held == last.identity && directory == last.directory) return last.system;
  last = {directory, held, isSystemDirectory(directory)};
  return last.system;
}

// -o-: standard output as it is, whatever it is; what its status tells
// serves only to keep it from being the input.
Step prepareStandardOutput(Run& run, FileState& f) {
  f.direct = File::standardOutput();
  if (!f.direct.isOpen()) return endRunFor(run, f, kMsgCannotCreate, f.outputPath, lastErrorText());
  FileStatus target;
  if (f.direct.status(target) && target.identity.known() && target.identity == f.read.identity) {
    f.direct = File();
    return passOver(run, kSlotOutputReachesInput, f.outputPath);
  }
  f.writesDirectly = true;
  f.toStandardOutput = true;
  run.textToError = true;
  return kProceed;
}

// Makes room for the output and the new file that will take its name: the
// input set aside when the output takes its name, an existing output
// backed up (not in headerless decryption, where it is replaced), and
// nothing made over the input or an earlier output or backup of this run.
Step prepareOutput(Run& run, FileState& f, bool backUp) {
  if (f.outputPath == kStandardOutputName) return prepareStandardOutput(run, f);
  if (f.input.directory.holdsPlaceOf(f.outputPath, f.outputName)) {
    f.outputDirectory = &f.input.directory;
  } else {
    f.ownOutputDirectory = Directory::holdingAgain(f.outputPath, f.outputName, f.ownOutputDirectory);
    f.outputDirectory = &f.ownOutputDirectory;
  }
  if (!f.outputDirectory->isOpen()) return endRunFor(run, f, kMsgCannotCreate, f.outputPath, lastErrorText());
  // The name itself, then what it leads to: only a link leads elsewhere,
  // and a free name (the usual case) needs no second look.
  FileStatus name, target;
  const bool named = f.outputDirectory->linkStatus(f.outputName, name);
  bool leads = named && !name.symbolicLink;
  if (leads) target = name;
  else if (named) leads = f.outputDirectory->status(f.outputName, target);
  if (leads && (target.characterDevice || target.fifo || target.identity == run.standardOutput))
    return prepareDirectOutput(run, f, target);
  if (named) {
    if (leads && target.directory) return endRunFor(run, f, kMsgCannotCreate, f.outputPath, isDirectoryText());
    if (!name.regular && !name.symbolicLink) return passOver(run, kSlotOutputUnsupported, f.outputPath);
  }
  if (inSystemDirectory(run, f)) return passOver(run, kSlotSystemDirectory, f.outputPath);

  if (Step step = setAside(run, f, named ? name.identity : FileIdentity()); step.kind != Step::proceed)
    return step;
  // An existing output stays under its name until the new one is whole:
  // then it is moved to a backup name, or replaced in one step when both
  // backup names are taken or no backup is made (headerless decryption).
  // A run that fails or is interrupted before leaves the name as it was.
  FileStatus existing = name;
  bool exists = named;
  if (f.inputIsTemporary) exists = f.outputDirectory->linkStatus(f.outputName, existing);
  FileIdentity atPublication;  // what the name will hold just before the output takes it
  if (exists) {
    if (!existing.regular && !existing.symbolicLink)
      return endRunFor(run, f, kMsgCannotCreate, f.outputPath, existing.directory ? isDirectoryText() : std::string());
    f.replaced = existing.identity;
    f.backsUpAtPublication = backUp && backupNameFree(*f.outputDirectory, f.outputName);
    f.replacesAtPublication = !f.backsUpAtPublication;
    if (f.replacesAtPublication) atPublication = existing.identity;
  }
  // The output name itself: a link there is replaced, never written through.
  FileStatus inputNow;
  f.input.directory.status(f.input.name, inputNow);
  std::optional<MessageSlot> notice;
  switch (checkRoom(f.read.identity, inputNow.identity, atPublication, run.written)) {
    case RoomCheck::clear: break;
    case RoomCheck::reachesInput: notice = kSlotOutputReachesInput; break;
    case RoomCheck::replacesRunOutput: notice = kSlotOutputOfThisRun; break;
  }
  if (notice) {
    showNotice(run.messages, *notice, f.outputPath);
    undoSetAside(run, f);
    return kNextFile;
  }
  f.newFile = NewFile::create(*f.outputDirectory);
  if (!f.newFile.isOpen()) return endRunFor(run, f, kMsgCannotCreate, f.outputPath, lastErrorText());
  return kProceed;
}

// Opens the input and reads its header and stored name; a file that cannot
// be opened or is no container is reported and passed over. Decryption
// alone retries a name without extension with ".QEB" added.
Step readContainerHeader(const Run& run, FileState& f, bool retryWithExtension, ContainerHeader& header,
                         std::string& storedName) {
  std::string reason;
  bool opened = openInput(f, true, reason);
  if (!opened && retryWithExtension && splitPath(f.input.path).extension.empty()) {
    const std::string asGiven = f.input.path;
    f.input.path += kContainerExtension;
    std::string retryReason;
    opened = openInput(f, true, retryReason);
    // The name as given is reported unless the retry found a file.
    if (!opened && !identityOf(f.input.path).known()) f.input.path = asGiven;
    else reason = retryReason;
  }
  if (!opened) {
    showMessage(run.messages, kMsgCannotRead, f.input.path, reason);
    return kNextFile;
  }
  if (readHeader(f.in, header, storedName) != ReadHeaderResult::ok) {
    showMessage(run.messages, kMsgNotContainer, f.input.path);
    return kNextFile;
  }
  return kProceed;
}

Step encryptSteps(Run& run, FileState& f) {
  const Options& s = run.options;
  std::string reason;
  if (!openInput(f, true, reason)) {
    showMessage(run.messages, kMsgCannotRead, f.input.path, reason);
    return kNextFile;
  }
  f.outputPath = outputPathFor(run, f, OutputKind::encrypted, {});
  // A pipe or a device tells its size only by ending: the header goes in
  // with the size and time of that end, its room kept until then (or,
  // into an output written once from its start, the body held back).
  f.sizeUnknown = !f.read.regular;
  FileStatus basis = f.read;
  std::string namePath = f.input.path;
  if (f.sizeUnknown) {
    basis.size = 0;
    basis.modified = calendarSeconds();
    namePath = storedNameSourceOf(run, f);
  }
  BuildNotes notes;
  if (planEncryption(s, run.key, basis, namePath, f.plan, notes) == PlanResult::tooLarge)
    return passOver(run, kSlotTooLargeForHeader, f.input.path);
  if (notes.timeClamped)
    showNotice(run.messages, kSlotTimeClamped, f.input.path,
               f.plan.fileTime == 0 ? "1970-01-01 00:00:00 UTC" : "2106-02-07 06:28:15 UTC");
  if (Step step = prepareOutput(run, f, true); step.kind != Step::proceed) return step;
  if (!f.plan.container) return kProceed;
  if (f.sizeUnknown && f.writesDirectly) {
    f.spool.emplace(scratchDirectory());
    return kProceed;
  }
  if (writeHeader(f.output(), f.plan.shownName, f.plan.header) != 0)
    return endRunFor(run, f, kMsgCannotCreate, f.outputPath, reasonOf(f.output().writeError()));
  return kProceed;
}

Step decryptSteps(Run& run, FileState& f) {
  const Options& s = run.options;
  if (!s.container) {
    std::string reason;
    if (!openInput(f, true, reason)) {
      showMessage(run.messages, kMsgCannotRead, f.input.path, reason);
      return kNextFile;
    }
    statPlainFile(s, f.read, f.plan);
    f.outputPath = outputPathFor(run, f, OutputKind::headerlessPlain, {});
    return prepareOutput(run, f, false);
  }

  ContainerHeader header;
  std::string storedName;
  if (Step step = readContainerHeader(run, f, true, header, storedName); step.kind != Step::proceed)
    return step;
  if (header.bytes[header_field::keyCheck] != run.key.keyCheck[0] ||
      header.bytes[header_field::keyCheck + 1] != run.key.keyCheck[1]) {
    showMessage(run.messages, kMsgWrongKey, f.input.path);
    return endRun(kMsgWrongKey);
  }
  if ((header.flags() & kFlagsUnknown) != 0) {
    if (Step step = confirmUnknownFlags(run, f.input.path); step.kind != Step::proceed) return step;
  }
  if (planDecryption(s, run.key.key, header, storedName, f.plan) == PlanResult::undefinedRounds)
    return passOver(run, kSlotUndefinedRounds, f.input.path);
  bool adapted = false;
  const std::optional<std::string> restored = restorableName(f.plan.shownName, &adapted);
  f.outputPath = outputPathFor(run, f, OutputKind::restored, restored.value_or(std::string()));
  // Only a name given by -o can stand in for a stored name that is none.
  const PathParts output = splitPath(f.outputPath);
  if (!restored && output.base.empty() && output.extension.empty())
    return passOver(run, kSlotUnusableStoredName, f.input.path);
  // A name changed to suit this system is not the one stored: the file is
  // restored, and the run tells which name it took.
  if (restored && adapted && output.base + output.extension == *restored) {
    showNotice(run.messages, kSlotStoredNameAdapted, f.input.path, *restored);
    run.filePassedOver = true;
  }
  return prepareOutput(run, f, true);
}

Step listSteps(Run& run, FileState& f) {
  ContainerHeader header;
  std::string storedName;
  if (Step step = readContainerHeader(run, f, false, header, storedName); step.kind != Step::proceed)
    return step;
  planListing(run.options, header, storedName, f.plan);
  return kProceed;
}

// The input as it was when its handle was opened: a regular file whose
// size, modification or change time moved while it was read gives no
// output.
bool changedWhileRead(const FileState& f) {
  FileStatus now;
  if (!f.read.regular) return false;
  return !f.in.status(now) || !unchangedSinceRead(now, f.read);
}

// How the source goes once the output is whole: a set-aside input goes in
// any case.
Disposal disposalOf(const Run& run, const FileState& f) {
  Disposal disposal = run.options.sourceDisposal;
  if (f.inputIsTemporary && disposal == Disposal::keep) disposal = Disposal::remove;
  return disposal;
}

// Only an output that something of the user's gives way to must be on the
// disk before that goes: a source disposed of, a file it replaces.
bool outputMustReachDisk(const Run& run, const FileState& f) {
  return disposalOf(run, f) != Disposal::keep || f.replacesAtPublication;
}

// An input of unknown size has ended: the header gets its size and the
// time of its end, in place in a new file, or written ahead of the body
// held back for an output written once from its start.
Step completeHeader(Run& run, FileState& f, std::int64_t plainSize) {
  recordSizeAndTime(f.plan.header, plainSize, calendarSeconds());
  f.plan.fileSize = plainSize;
  f.plan.fileTime = f.plan.header.fileTime();
  if (!f.spool) {
    if (rewriteSizeAndTime(f.output(), f.plan.header) != 0)
      return endRunFor(run, f, kMsgWriteFailed, f.outputPath, reasonOf(f.output().writeError()));
    return kProceed;
  }
  std::vector<std::uint8_t> buffer(1u << 20);
  if (writeHeader(f.output(), f.plan.shownName, f.plan.header) != 0 || !f.spool->copyTo(f.output(), buffer))
    return endRunFor(run, f, kMsgWriteFailed, f.outputPath, reasonOf(f.output().writeError()), kSlotDirectWriteFailed);
  return kProceed;
}

Step passStep(Run& run, FileState& f) {
  // The file's own keys, wiped when the pass is over.
  const CascadeKeys keys = cascadeKeysFor(f.plan, run.key.key);
  PassSetup setup;
  setup.inputSizeKnown = f.read.regular;
  if (f.read.regular) setup.inputSize = f.read.size;
  setup.threads = run.passThreads;
  setup.spool = f.spool ? &*f.spool : nullptr;
  const bool recordsSizeAtEnd = f.sizeUnknown && f.plan.container && f.plan.mode == Mode::encrypt;
  if (recordsSizeAtEnd) setup.inputBound = run.unknownSizeBound;
  setup.text = run.text();
  setup.flushFollows = outputMustReachDisk(run, f);
  PassCounts counts;
  PassResult result = cipherPass(f.plan, keys, f.in, f.output(), run.transferBuffers, setup, &counts);
  f.restored = counts.written;
  switch (result) {
    case PassResult::done: break;
    case PassResult::shortBody: f.bodyCut = true; break;
    case PassResult::wrongCount:
      return endRunFor(run, f, kMsgWrongKey, f.input.path);
    case PassResult::readFailed: return passOverDiscarding(run, f, kSlotInputReadFailed, f.input.path);
    case PassResult::inputTooLarge:
      discardOutput(run, f);
      return passOver(run, kSlotInputTooLarge, f.input.path, std::to_string(run.unknownSizeBound));
    case PassResult::noSpoolRoom:
      return endRunFor(run, f, kMsgWriteFailed, scratchDirectory(), f.spool->failure());
    case PassResult::noBuffer: return endRunFor(run, f, kMsgNoMemory, {});
    case PassResult::writeFailed:
      if (f.writesDirectly)
        return endRunFor(run, f, kMsgWriteFailed, f.outputPath, reasonOf(f.output().writeError()),
                         kSlotDirectWriteFailed);
      return endRunFor(run, f, kMsgWriteFailed, f.outputPath, reasonOf(f.output().writeError()));
  }
  if (changedWhileRead(f)) return passOverDiscarding(run, f, kSlotChangedWhileRead, f.input.path);
  if (recordsSizeAtEnd) return completeHeader(run, f, counts.read);
  return kProceed;
}

// The output on the disk now, before its publication; `reason` tells why not.
bool flushBeforePublication(FileState& f, std::optional<std::string>& reason) {
  if (f.outputFlushed) return true;
  if (!f.newFile.file().sync()) {
    reason = reasonOf(f.newFile.file().writeError());
    return false;
  }
  f.outputFlushed = true;
  return true;
}

// The output takes its name; an earlier file there goes to its backup name
// only now, and gets its name back when the publication fails. `reason`
// gets the system's words for a publication that failed. A file replaced
// in one step gives way only to an output on the disk (`notFlushed`: why
// it is not).
PublishResult publishUnderName(Run& run, FileState& f, bool& cannotMove, std::string& reason,
                               std::optional<std::string>& notFlushed) {
  NewFile& out = f.newFile;
  auto noted = [&reason](PublishResult result) {
    if (result == PublishResult::failed) reason = lastErrorText();
    return result;
  };
  if (f.replacesAtPublication) return noted(out.publishReplacing(f.outputName, f.replaced));
  if (!f.backsUpAtPublication) return noted(out.publish(f.outputName));
  std::string backupName;
  switch (backUpExisting(*f.outputDirectory, f.outputName, &backupName, &reason)) {
    case BackupResult::noFile: return noted(out.publish(f.outputName));
    // Both backup names were taken meanwhile: replaced in one step, as
    // when they were taken from the start.
    case BackupResult::leftInPlace:
      if (!flushBeforePublication(f, notFlushed)) return PublishResult::failed;
      return noted(out.publishReplacing(f.outputName, f.replaced));
    case BackupResult::cannotMove: cannotMove = true; return PublishResult::failed;
    case BackupResult::movedAside: break;
  }
  const PublishResult published = noted(out.publish(f.outputName));
  if (published != PublishResult::done) {
    if (!restoreBackup(*f.outputDirectory, f.outputName, backupName))
      showNotice(run.messages, kSlotBackupNotRestored, f.outputPath, backupName);
    return published;
  }
  releaseBackup();
  // A backup keeps its file's identity; a later file of the run whose
  // output name is that backup's must not replace it.
  FileStatus moved;
  if (f.outputDirectory->linkStatus(backupName, moved)) run.written.files.push_back(moved.identity);
  return published;
}

// The output made whole: the source's access, the stored time, then under
// its name. An output that replaces a file in the same step is on the disk
// before it; one that a source waits for is flushed with its group (or
// here, where a published file can no longer be flushed).
Step publishOutput(Run& run, FileState& f) {
  const FilePlan& plan = f.plan;
  if (f.writesDirectly) return kProceed;
  NewFile& out = f.newFile;
  // The output is private until now: a failure leaves it so, with a word.
  if (!out.takeAccessOf(f.read)) showNotice(run.messages, kSlotAccessNotTaken, f.outputPath, lastErrorText());
  if (plan.restoreTime && plan.mode == Mode::decrypt && !out.file().setModificationTime(plan.fileTime))
    showNotice(run.messages, kSlotTimeNotRestored, f.outputPath, lastErrorText());
  std::optional<std::string> notFlushed;
  const bool flushFirst =
      f.replacesAtPublication || (outputMustReachDisk(run, f) && !NewFile::flushableWhenPublished());
  bool cannotMove = false;
  std::string reason;
  const PublishResult published = flushFirst && !flushBeforePublication(f, notFlushed)
                                      ? PublishResult::failed
                                      : publishUnderName(run, f, cannotMove, reason, notFlushed);
  if (notFlushed) {
    discardOutput(run, f);
    return passOver(run, kSlotOutputNotFlushedRemoved, f.outputPath, *notFlushed);
  }
  if (cannotMove) return passOverDiscarding(run, f, kSlotCannotMoveOutput, f.outputPath, reason);
  if (published == PublishResult::nameTaken) return passOverDiscarding(run, f, kSlotOutputAppeared, f.outputPath);
  if (published == PublishResult::failed) return endRunFor(run, f, kMsgCannotCreate, f.outputPath, reason);
  run.written.files.push_back(out.identity());
  return kProceed;
}

// The system's reason for a refusal where it has one, taken at once: the
// open or the removal that failed was the last call the disposal made.
std::string disposalReason(DisposeResult result) {
  return result == DisposeResult::cannotOpen || result == DisposeResult::cannotRemove ? lastErrorText()
                                                                                      : std::string();
}

// The notice of a source not disposed of as asked; none when it was.
std::optional<MessageSlot> disposalNotice(DisposeResult result) {
  switch (result) {
    case DisposeResult::done: break;
    case DisposeResult::notRegular: return kSlotSourceNotRegular;
    case DisposeResult::changed: return kSlotSourceChanged;
    case DisposeResult::link: return kSlotWipeLink;
    case DisposeResult::otherNames: return kSlotWipeOtherNames;
    case DisposeResult::cannotOpen: return kSlotWipeCannotOpen;
    case DisposeResult::wipeFailed: return kSlotWipeFailed;
    case DisposeResult::cannotRemove: return kSlotSourceNotRemoved;
  }
  return std::nullopt;
}

// The group's outputs and their directories' entries flushed, then each
// source disposed of in order; a source whose output could not be flushed
// is kept.
void disposeWaitingSources(Run& run) {
  std::vector<WaitingSource>& files = run.waiting.files;
  std::vector<std::optional<std::string>> failures(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    WaitingSource& w = files[i];
    File& out = w.direct.isOpen() ? w.direct : w.output.file();
    if (w.flushOutput && !out.sync()) failures[i] = reasonOf(out.writeError());
  }
  // Each directory once; a file whose output failed waits for nothing more.
  std::vector<std::size_t> flushed;  // the first file of each directory flushed
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].outputDirectory.isOpen() || failures[i]) continue;
    std::size_t first = i;
    for (std::size_t j : flushed)
      if (files[j].outputDirectory.sameAs(files[i].outputDirectory)) first = j;
    if (first == i) {
      flushed.push_back(i);
      if (!files[i].outputDirectory.sync()) failures[i] = lastErrorText();
    } else {
      failures[i] = failures[first];
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    WaitingSource& w = files[i];
    if (failures[i]) {
      showNotice(run.messages, kSlotOutputNotFlushed, w.outputPath, *failures[i]);
      if (w.setAside) showNotice(run.messages, kSlotLeftAsTemporary, w.inputPath);
      run.filePassedOver = true;
      continue;
    }
    const DisposeResult result = disposeSource(w.inputDirectory, w.inputName, w.read, w.disposal,
                                               w.toWipe.isOpen() ? &w.toWipe : nullptr);
    const std::string reason = disposalReason(result);
    const std::optional<MessageSlot> notice = disposalNotice(result);
    if (!notice) continue;
    // The size line of a wipe that was refused after it is not left open.
    std::fflush(stdout);
    showNotice(run.messages, *notice, w.inputPath, reason);
    run.filePassedOver = true;
  }
  files.clear();
  run.waiting.bytes = 0;
}

// Deletes or wipes the source as asked, where that can be done; a set-aside
// input goes in any case. What can be refused now is (a wipe shows its
// size line here, in the file's own lines); the rest waits with the group
// until the output is on the disk, a set-aside input not beyond its own
// file's treatment.
Step disposeStep(Run& run, FileState& f) {
  const Disposal disposal = disposalOf(run, f);
  if (disposal == Disposal::keep) return kProceed;
  WaitingSource w;
  DisposeResult refused = f.read.regular ? DisposeResult::done : DisposeResult::notRegular;
  if (refused == DisposeResult::done && disposal == Disposal::wipe)
    refused = openToWipe(f.input.directory, f.input.name, f.read, w.toWipe);
  if (refused != DisposeResult::done) {
    const std::string reason = disposalReason(refused);
    std::fflush(stdout);
    return passOver(run, *disposalNotice(refused), f.input.path, reason);
  }
  // A line of its own: a verbose run's line end for the file ends it, a
  // quiet one ends it here, so that several files' sizes never run together.
  if (disposal == Disposal::wipe) {
    std::fprintf(run.text(), "in_file_size = %lld", static_cast<long long>(f.read.size));
    if (!run.options.verbose) std::fputc('\n', run.text());
  }
  w.inputPath = f.input.path;
  // Handles of its own: the file's are held for the next file.
  w.inputDirectory = f.input.directory.duplicate();
  w.inputName = f.input.name;
  w.read = f.read;
  w.disposal = disposal;
  w.setAside = f.inputIsTemporary;
  w.outputPath = f.outputPath;
  if (f.writesDirectly) {
    // A device or a FIFO has nothing to flush; the file of standard output has.
    FileStatus target;
    w.flushOutput = f.direct.status(target) && target.regular;
    w.direct = std::move(f.direct);
  } else {
    w.flushOutput = !f.outputFlushed;
    // The disk starts on it now, while the next files are treated.
    if (w.flushOutput) f.newFile.file().startWriteBack(0, 0);
    w.output = std::move(f.newFile);
    w.outputDirectory = f.outputDirectory->duplicate();
  }
  run.waiting.bytes += f.read.size;
  run.waiting.files.push_back(std::move(w));
  return kProceed;
}

// A full group goes, and one with a set-aside input before that input's
// name is left unguarded.
bool groupIsDue(const Run& run, const FileState& f) {
  return f.inputIsTemporary || run.waiting.files.size() >= SourceGroup::kMostFiles ||
         run.waiting.bytes >= SourceGroup::kMostBytes;
}

// An interruption gives a set-aside input or a backed-up output its name
// back only while its own file is being treated.
struct SetAsideGuard {
  SetAsideGuard() = default;
  ~SetAsideGuard() {
    releaseBackup();
    releaseSetAside();
  }
  SetAsideGuard(const SetAsideGuard&) = delete;
  SetAsideGuard& operator=(const SetAsideGuard&) = delete;
};

// The directories of a file's work are held for the next file's.
struct HeldDirectories {
  Run& run;
  FileState& f;
  HeldDirectories(Run& r, FileState& state) : run(r), f(state) {
    f.input.directory = std::move(run.heldInputDirectory);
    f.ownOutputDirectory = std::move(run.heldOutputDirectory);
  }
  ~HeldDirectories() {
    run.heldInputDirectory = std::move(f.input.directory);
    run.heldOutputDirectory = std::move(f.ownOutputDirectory);
  }
  HeldDirectories(const HeldDirectories&) = delete;
  HeldDirectories& operator=(const HeldDirectories&) = delete;
};

Step treatFile(Run& run, const std::string& name) {
  const Options& s = run.options;
  SetAsideGuard setAsideGuard;
  FileState f;
  HeldDirectories held(run, f);
  f.input.path = name;
  Step step = s.mode == Mode::encrypt   ? encryptSteps(run, f)
              : s.mode == Mode::decrypt ? decryptSteps(run, f)
                                        : listSteps(run, f);
  if (step.kind != Step::proceed) return step;

  const FilePlan& plan = f.plan;
  // The listing of an input of unknown size shows the size it ended at.
  const auto list = [&] {
    listLine(plan.header, plan.encryptName == 1 ? std::string_view(kHiddenName) : plan.storedName, run.text());
  };
  const bool listed = plan.container && (s.verbose || s.mode == Mode::list);
  if (listed && !f.sizeUnknown) list();
  if (s.mode == Mode::list) {
    std::fputc('\n', run.text());
    return kProceed;
  }

  if (step = passStep(run, f); step.kind != Step::proceed) return step;
  if (listed && f.sizeUnknown) list();
  if (step = publishOutput(run, f); step.kind != Step::proceed) return step;
  if (f.bodyCut) {
    undoSetAside(run, f);
    return passOver(run, kSlotShortBody, f.input.path,
                    std::to_string(f.restored) + " bytes of " + std::to_string(plan.fileSize));
  }
  step = disposeStep(run, f);
  if (s.verbose) std::fputc('\n', run.text());
  if (groupIsDue(run, f)) disposeWaitingSources(run);
  return step;
}

// As many threads as pay for large files, unless the hidden switch fixes a
// count, which then holds for every file whatever its size.
PassThreads passThreadsFromSwitch() {
  const unsigned fixed = passThreadsSwitch(environmentValue(kThreadsVariable), 0);
  if (fixed > 0) return {fixed, 0};
  return {defaultPassThreads(), kThreadedInputBytes};
}

ExitCode runFiles(Run& run) {
  // A wildcard can bring in a file whose name reads as an option: -s1.txt
  // would wipe the sources. Such a word is refused before anything is done.
  if (const std::string* word = optionWordNamingFile(run.commandWords)) {
    // ./WORD names the same file only when the word is a relative path.
    const std::string shown = withControlBytesMasked(*word);
    if ((*word)[0] == '/') showNotice(run.messages, kSlotOptionNamesRootedFile, shown);
    else showMessage(run.messages, kMsgOptionNamesFile, shown);
    return kExitRefused;
  }
  switch (helpOrVersionRequest(run.commandWords)) {
    case Request::none: break;
    case Request::help: return showHelp(run.messages);
    case Request::version: return showVersion();
  }
  RunEnd gathered = gatherOptions(run);
  wipeKeyTexts(run);
  if (gathered) return *gathered;
  const Options& s = run.options;
  if (run.fileNames.empty()) {
    if (run.filePassedOver) return kExitPassedOver;
    // A bare qeb asks for the help; words that name no file are a mistake
    // a script must be able to tell from success.
    if (run.commandWords.empty()) return showHelp(run.messages);
    return showHelpRefusing(run.messages, kSlotNoFileNamed);
  }
  if (s.verbose || s.mode == Mode::list) writeError(run.messages.slots[kSlotTitle] + "\n");
  if (s.keyCount == 0 && (s.mode == Mode::encrypt || s.mode == Mode::decrypt)) {
    if (RunEnd end = obtainKey(run)) return *end;
  } else if (s.keyCount > 0) {
    KeyTextCheck check = s.keyTextCheck;
    if (s.keyStreamText) {
      if (RunEnd end = keyFromStream(run, check)) return *end;
    }
    if (RunEnd end = judgeKeyText(check, s, run.messages)) return *end;
  }
  makeKeyCheck(run.key.key, run.key.keyCheck);

  for (const std::string& name : run.fileNames) {
    Step step = treatFile(run, name);
    std::fflush(stdout);
    if (step.kind == Step::endRun) {
      // The files done before are finished as asked.
      disposeWaitingSources(run);
      return step.exitCode;
    }
    if (step.kind == Step::nextFile) run.filePassedOver = true;
  }
  disposeWaitingSources(run);
  return run.filePassedOver ? kExitPassedOver : kExitDone;
}

}  // namespace

int runQeb(int argc, char** argv) {
  installInterruptHandlers();
  disableCoreDumps();
  applyCipherPathSwitch(environmentValue(kCipherPathVariable));
  ExitCode code;
  try {
    Run run;
    run.passThreads = passThreadsFromSwitch();
    run.unknownSizeBound = sizeBoundSwitch(environmentValue(kSizeBoundVariable), kLargestRecordedSize);
    takeCommandWords(argc, argv, run.commandWords);
    code = runFiles(run);
  } catch (const std::bad_alloc&) {
    // The one failure the standard containers report by exception.
    showNoMemory();
    code = exitCodeOf(kMsgNoMemory);
  }
  std::fflush(stdout);
  return exitStatusOf(code);
}

}  // namespace qeb
