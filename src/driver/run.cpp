#include "driver/run.hpp"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cipher/cascade.hpp"
#include "cipher/wipe.hpp"
#include "container/header.hpp"
#include "container/key.hpp"
#include "container/keycheck.hpp"
#include "container/listing.hpp"
#include "container/restored_name.hpp"
#include "container/settings.hpp"
#include "driver/cipher_switch.hpp"
#include "driver/config.hpp"
#include "driver/messages.hpp"
#include "driver/options.hpp"
#include "fileops/dispose.hpp"
#include "fileops/names.hpp"
#include "fileops/pass.hpp"
#include "platform/console.hpp"
#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/self.hpp"

namespace qeb {

namespace {

// Everything that lives for the whole run.
struct Run {
  Settings settings;
  MessageTable messages = builtInMessages();
  std::vector<std::string> commandWords;
  std::vector<std::string> fileNames;
  OptionLines optionLines;
  KeyList keyList;
  ChunkBuffer chunk;
  std::string configPath;
  RunOutputs written;  // outputs of the files treated so far
  // A named file was passed over or not completed as asked: the run goes
  // on with the rest and ends with exit code 1, so a script can tell.
  bool filePassedOver = false;

  ~Run() {
    // The words may hold -k key texts, the option lines too.
    for (auto& word : commandWords) secureWipeString(word);
    for (auto& line : optionLines.lines)
      if (line) secureWipeString(*line);
  }
};

// The state of the file being treated.
struct FileState {
  std::string inputPath;
  std::string outputPath;
  std::string originalInputPath;  // before a set-aside
  FileIdentity inputIdentity;     // the input's file before a set-aside
  ContainerHeader header;
  std::string storedName;
  std::string shownName;
  bool inputIsTemporary = false;
};

// How a per-file step ends: on to the next step, on to the next file (the
// file passed over, which the exit code reports), or the end of the run
// with an exit code.
struct Step {
  enum Kind { proceed, nextFile, endRun } kind = proceed;
  int exitCode = 0;
};
constexpr Step kProceed{};
constexpr Step kNextFile{Step::nextFile, 0};
Step endRun(int code) { return {Step::endRun, code}; }

void writeError(const std::string& text) { std::fputs(text.c_str(), stderr); }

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
          messageText(messages, kMsgEmptyKey), messageText(messages, kMsgKeysDiffer)};
}

// Ends the run for a key that could not be had, or returns nothing.
RunEnd keyOutcome(KeyResult result, const KeyNotes& notes, const MessageTable& messages) {
  switch (result) {
    case KeyResult::ok: return std::nullopt;
    case KeyResult::escaped: return 0;
    case KeyResult::keyFileMissing:
      showMessage(messages, kMsgNoKeyFile, notes.keyFile.path, notes.keyFile.reason);
      return kMsgNoKeyFile;
    case KeyResult::keyFileUnreadable:
      showMessage(messages, kMsgReadFailed, notes.keyFile.path, notes.keyFile.reason);
      return kMsgReadFailed;
    case KeyResult::inputEnded: showNotice(messages, kSlotKeyInputEnded); return kMsgReadFailed;
  }
  return std::nullopt;
}

// A key text that encrypting must not take: an empty one (the format would
// make it 16 spaces), a bare -k before the word meant as the key, =HEX with
// other than 32 hexadecimal digits. One with more characters than count is
// taken with a notice. Decrypting converts every text as it always has, so
// that every container ever written stays readable.
RunEnd judgeKeyText(KeyTextCheck check, int mode, const MessageTable& messages) {
  if (mode != kModeEncrypt) return std::nullopt;
  switch (check) {
    case KeyTextCheck::sound: return std::nullopt;
    case KeyTextCheck::empty: showMessage(messages, kMsgEmptyKey); return kMsgEmptyKey;
    case KeyTextCheck::emptyBeforeWord:
      showNotice(messages, kSlotKeyAfterBareK);
      return kMsgEmptyKey;
    case KeyTextCheck::badHex: showNotice(messages, kSlotBadHexKey); return kMsgEmptyKey;
    case KeyTextCheck::cut: showNotice(messages, kSlotKeyCut); return std::nullopt;
  }
  return std::nullopt;
}

RunEnd obtainKey(Run& run) {
  Settings& s = run.settings;
  const KeyPrompts prompts = promptsOf(run.messages);
  KeyNotes notes;
  KeyResult result;
  std::string chosen;
  KeyChoice choice = KeyChoice::typeKey;
  if (run.keyList.has(1)) {
    choice = chooseKeyEntry(run.keyList, chosen, run.messages.slots[kSlotKeyNumberPrompt]);
    if (choice == KeyChoice::noSuchNumber) {
      showMessage(run.messages, kMsgNoSuchKeyNumber);
      return kMsgNoSuchKeyNumber;
    }
  }
  if (choice == KeyChoice::chosen) {
    result = getKey(1, &chosen, s.key, prompts, &notes);
    secureWipeString(chosen);
  } else {
    result = getKey(s.mode, nullptr, s.key, prompts, &notes);
  }
  if (RunEnd end = keyOutcome(result, notes, run.messages)) return end;
  if (notes.controlCodes) showNotice(run.messages, kSlotControlCodesInKey);
  return judgeKeyText(notes.check, s.mode, run.messages);
}

// The settings from their sources, in order: defaults, the environment
// variable, the configuration option line (with the command line applied
// once before it, so that its -eN or -dN chooses the line), the command
// line, the list file.
RunEnd gatherSettings(Run& run) {
  Settings& s = run.settings;
  setDefaults(s);
  char* environment = const_cast<char*>(environmentValue("QEB"));
  std::vector<std::string> environmentWords = splitWords(environment);
  blankKeyWords(environment);
  if (environment != nullptr) overwriteEnvironmentValue("QEB", environment);
  RunEnd end = parseOptions(environmentWords, s, &run.fileNames, run.messages);
  for (auto& word : environmentWords) secureWipeString(word);
  if (end) return end;

  run.configPath = configPathOf(executablePath());
  std::string reason;
  ConfigResult config = run.configPath.empty() ? ConfigResult::missing
                                               : readConfig(run.configPath, run.optionLines,
                                                            run.keyList, run.messages, &reason);
  if (config == ConfigResult::readError) {
    showMessage(run.messages, kMsgReadFailed, run.configPath, reason);
    return kMsgReadFailed;
  }
  if (config == ConfigResult::read) {
    if ((end = parseOptions(run.commandWords, s, nullptr, run.messages))) return end;
    if (s.optionSet >= 0 && s.optionSet < kOptionLineCount) {
      const auto& line = run.optionLines.lines[static_cast<std::size_t>(s.optionSet)];
      if (line) {
        std::vector<std::string> lineWords = splitWords(line->c_str());
        end = parseOptions(lineWords, s, &run.fileNames, run.messages);
        for (auto& word : lineWords) secureWipeString(word);
        if (end) return end;
      }
    }
  }
  if ((end = parseOptions(run.commandWords, s, &run.fileNames, run.messages))) return end;
  if (s.listFile) {
    std::string listReason;
    switch (readListFile(*s.listFile, run.fileNames, &listReason)) {
      case ListResult::read: break;
      case ListResult::cannotOpen:
      case ListResult::readError:
        showMessage(run.messages, kMsgCannotRead, *s.listFile, listReason);
        run.filePassedOver = true;
        break;
      case ListResult::noMemory: showMessage(run.messages, kMsgNoMemory); return kMsgNoMemory;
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

bool fealSelected(unsigned cipherMask) { return cipherMask == 0 || (cipherMask & kCipherFeal) != 0; }

// The confirmation a header with unknown flags needs: only y or Y goes on.
Step confirmUnknownFlags(const Run& run) {
  writeError(run.messages.slots[kSlotConfirmQuestion] + "\n");
  writeError(run.messages.slots[kSlotConfirmAnswer]);
  KeyCode answer;
  {
    KeyReader keys;
    answer = keys.readKey();
  }
  if (answer.status == InputStatus::ok && (answer.code == 'y' || answer.code == 'Y')) {
    writeError("\n");
    return kProceed;
  }
  writeError("\n");
  return endRun(1);
}

// A file of this run that could not be treated gets its set-aside input
// back under its own name when nothing has taken that name since; else the
// user is told where it is.
void undoSetAside(const Run& run, FileState& f) {
  if (!f.inputIsTemporary) return;
  if (renameNoReplace(f.inputPath, f.originalInputPath) == RenameResult::done) {
    f.inputPath = f.originalInputPath;
    f.inputIsTemporary = false;
    return;
  }
  showNotice(run.messages, kSlotLeftAsTemporary, f.inputPath);
}

Step setAside(const Run& run, FileState& f) {
  f.originalInputPath = f.inputPath;
  f.inputIdentity = identityOf(f.inputPath);
  if (setAsideInput(f.inputPath, f.outputPath, f.inputIsTemporary) == SetAsideResult::failed) {
    showNotice(run.messages, kSlotCannotSetAside, f.originalInputPath);
    if (f.inputIsTemporary) showNotice(run.messages, kSlotLeftAsTemporary, f.inputPath);
    return kNextFile;
  }
  if (f.inputIsTemporary) guardSetAside(f.inputPath, f.originalInputPath);
  return kProceed;
}

// Clears the output path: an existing output is backed up (not in
// headerless decryption), a link there is replaced instead of written
// through, and nothing is created over the input or an earlier output or
// backup of this run.
Step makeRoom(Run& run, FileState& f, bool backUp) {
  int notice = -1;
  const FileIdentity existing = identityOf(f.outputPath);
  const BackupResult backup = backUp ? backUpExisting(f.outputPath) : BackupResult::noFile;
  // A backup keeps its file's identity; a later file of the run whose
  // output name is that backup's must not replace it.
  if (backup == BackupResult::movedAside && existing.known) run.written.files.push_back(existing);
  if (backup == BackupResult::cannotMove || !releaseSharedName(f.outputPath)) {
    notice = kSlotCannotMoveOutput;
  } else {
    switch (checkRoom(f.inputPath, f.inputIdentity, f.outputPath, run.written)) {
      case RoomCheck::clear: return kProceed;
      case RoomCheck::reachesInput: notice = kSlotOutputReachesInput; break;
      case RoomCheck::replacesRunOutput: notice = kSlotOutputOfThisRun; break;
    }
  }
  showNotice(run.messages, notice, f.outputPath);
  undoSetAside(run, f);
  return kNextFile;
}

// Reads the header and stored name of the input; a file that cannot be
// opened or is no container is reported and passed over. Decryption alone
// retries a name without extension with ".QEB" added.
Step readContainerHeader(const Run& run, FileState& f, bool retryWithExtension) {
  std::string reason;
  ReadHeaderResult read = readHeader(f.inputPath, f.header, f.storedName, &reason);
  if (retryWithExtension && read == ReadHeaderResult::cannotOpen &&
      splitPath(f.inputPath).extension.empty()) {
    const std::string withExtension = f.inputPath + kContainerExtension;
    std::string retryReason;
    read = readHeader(withExtension, f.header, f.storedName, &retryReason);
    // The name as given is reported unless the retry found a file.
    if (read != ReadHeaderResult::cannotOpen || identityOf(withExtension).known) {
      f.inputPath = withExtension;
      reason = retryReason;
    }
  }
  switch (read) {
    case ReadHeaderResult::cannotOpen:
      showMessage(run.messages, kMsgCannotRead, f.inputPath, reason);
      return kNextFile;
    case ReadHeaderResult::notContainer:
      showMessage(run.messages, kMsgNotContainer, f.inputPath);
      return kNextFile;
    case ReadHeaderResult::ok: break;
  }
  return kProceed;
}

Step encryptSteps(Run& run, FileState& f) {
  Settings& s = run.settings;
  f.outputPath = deriveOutputPath(kModeEncrypt, s.container, f.inputPath, s.outputSpec,
                                  run.fileNames.size(), {});
  BuildNotes notes;
  BuildResult built = buildHeader(f.inputPath, s, f.header, f.storedName, notes);
  if (built == BuildResult::cannotStat) {
    showMessage(run.messages, kMsgCannotRead, f.inputPath, notes.reason);
    return kNextFile;
  }
  if (built == BuildResult::tooLarge && s.container) {
    showNotice(run.messages, kSlotTooLargeForHeader, f.inputPath);
    return kNextFile;
  }
  if (notes.timeClamped && s.container)
    showNotice(run.messages, kSlotTimeClamped, f.inputPath,
               f.header.fileTime() == 0 ? "1970-01-01 00:00:00 UTC" : "2106-02-07 06:28:15 UTC");
  if (Step step = setAside(run, f); step.kind != Step::proceed) return step;
  if (Step step = makeRoom(run, f, true); step.kind != Step::proceed) return step;
  f.shownName = s.encryptName == 1 ? cryptName(s.key, f.storedName) : f.storedName;
  guardPartialOutput(f.outputPath);
  int created = s.container ? writeHeader(f.outputPath, f.shownName, f.header)
                            : createEmptyFile(f.outputPath);
  if (created != 0) {
    releasePartialOutput();
    undoSetAside(run, f);
    showMessage(run.messages, kMsgCannotCreate, f.outputPath);
    return endRun(kMsgCannotCreate);
  }
  return kProceed;
}

Step decryptSteps(Run& run, FileState& f) {
  Settings& s = run.settings;
  if (!s.container) {
    std::string reason;
    if (statPlainFile(f.inputPath, s, &reason) != 0) {
      showMessage(run.messages, kMsgCannotRead, f.inputPath, reason);
      return kNextFile;
    }
    f.outputPath = deriveOutputPath(kModeDecrypt, 0, f.inputPath, s.outputSpec,
                                    run.fileNames.size(), {});
    if (Step step = setAside(run, f); step.kind != Step::proceed) return step;
    return makeRoom(run, f, false);
  }

  if (Step step = readContainerHeader(run, f, true); step.kind != Step::proceed) return step;
  if (f.header.bytes[header_field::keyCheck] != s.keyCheck[0] ||
      f.header.bytes[header_field::keyCheck + 1] != s.keyCheck[1]) {
    showMessage(run.messages, kMsgWrongKey, f.inputPath);
    return endRun(kMsgWrongKey);
  }
  if ((f.header.flags() & kFlagsUnknown) != 0) {
    if (Step step = confirmUnknownFlags(run); step.kind != Step::proceed) return step;
  }
  // A damaged or foreign header must not run FEAL-N with a count it lacks.
  if (fealSelected(f.header.cipherMask()) && !fealRoundsDefined(f.header.rounds())) {
    showNotice(run.messages, kSlotUndefinedRounds, f.inputPath);
    return kNextFile;
  }
  applyHeader(s, f.header);
  if (s.cipherMask == 0) s.cipherMask = kCipherFeal;
  f.shownName = s.encryptName == 1 ? cryptName(s.key, f.storedName) : f.storedName;
  const std::optional<std::string> restored = restorableName(f.shownName);
  f.outputPath = deriveOutputPath(kModeDecrypt, 1, f.inputPath, s.outputSpec,
                                  run.fileNames.size(), restored.value_or(std::string()));
  // Only a name given by -o can stand in for a stored name that is none.
  if (const PathParts output = splitPath(f.outputPath);
      !restored && output.base.empty() && output.extension.empty()) {
    showNotice(run.messages, kSlotUnusableStoredName, f.inputPath);
    return kNextFile;
  }
  if (Step step = setAside(run, f); step.kind != Step::proceed) return step;
  return makeRoom(run, f, true);
}

Step listSteps(Run& run, FileState& f) {
  if (Step step = readContainerHeader(run, f, false); step.kind != Step::proceed) return step;
  applyHeader(run.settings, f.header);
  return kProceed;
}

Step passStep(Run& run, FileState& f) {
  Settings& s = run.settings;
  // The file's own keys, wiped when the pass is over.
  const CascadeKeys keys(s.key, s.rounds, static_cast<unsigned>(s.cipherMask),
                         s.mode == kModeEncrypt ? CascadeDirection::encrypt
                                                : CascadeDirection::decrypt);
  guardPartialOutput(f.outputPath);
  std::int64_t restored = 0;
  PassResult result = cipherPass(s, keys, f.inputPath, f.outputPath, run.chunk, &restored);
  releasePartialOutput();
  if (result == PassResult::done) return kProceed;
  if (result == PassResult::shortBody) {
    // What the body holds is restored; the source stays, as the file was
    // not completed.
    rememberOutput(run.written, f.outputPath);
    undoSetAside(run, f);
    showNotice(run.messages, kSlotShortBody, f.inputPath,
               std::to_string(restored) + " bytes of " + std::to_string(s.fileSize));
    return kNextFile;
  }
  // A failed pass leaves no output to pass for a whole one (the header-only
  // container included) and gives a set-aside input its name back.
  if (s.mode == kModeEncrypt) removeFile(f.outputPath);
  undoSetAside(run, f);
  switch (result) {
    case PassResult::done:
    case PassResult::shortBody: return kProceed;
    case PassResult::wrongCount:
      showMessage(run.messages, kMsgWrongKey, f.inputPath);
      return endRun(kMsgWrongKey);
    case PassResult::cannotOpenInput:
      showMessage(run.messages, kMsgCannotRead, f.inputPath);
      return kNextFile;
    case PassResult::readFailed:
      showNotice(run.messages, kSlotInputReadFailed, f.inputPath);
      return kNextFile;
    case PassResult::cannotOpenOutput:
      showMessage(run.messages, kMsgCannotCreate, f.outputPath);
      return endRun(kMsgCannotCreate);
    case PassResult::noBuffer:
      showMessage(run.messages, kMsgNoMemory);
      return endRun(kMsgNoMemory);
    case PassResult::writeFailed:
      showMessage(run.messages, kMsgWriteFailed, f.outputPath);
      return endRun(kMsgWriteFailed);
  }
  return kProceed;
}

// An interruption gives a set-aside input its name back only while its
// own file is being treated.
struct SetAsideGuard {
  SetAsideGuard() = default;
  ~SetAsideGuard() { releaseSetAside(); }
  SetAsideGuard(const SetAsideGuard&) = delete;
  SetAsideGuard& operator=(const SetAsideGuard&) = delete;
};

Step treatFile(Run& run, const std::string& name) {
  Settings& s = run.settings;
  SetAsideGuard setAsideGuard;
  FileState f;
  f.inputPath = name;
  Step step = s.mode == kModeEncrypt   ? encryptSteps(run, f)
              : s.mode == kModeDecrypt ? decryptSteps(run, f)
                                       : listSteps(run, f);
  if (step.kind != Step::proceed) return step;

  if (s.container && (s.verbose || s.mode == kModeList))
    listLine(f.header, s.encryptName == 1 ? std::string_view(kHiddenName) : f.storedName);
  if (s.mode == kModeList) {
    std::fputc('\n', stdout);
    return kProceed;
  }

  step = passStep(run, f);
  if (step.kind != Step::proceed) return step;
  rememberOutput(run.written, f.outputPath);
  if (s.restoreTime && s.mode == kModeDecrypt) restoreFileTime(f.outputPath, s.fileTime);
  int disposal = s.sourceDisposal;
  if (f.inputIsTemporary && disposal == kKeepSource) disposal = kDeleteSource;
  if (disposal != kKeepSource) disposeSource(f.inputPath, disposal);
  if (s.verbose) std::fputc('\n', stdout);
  return kProceed;
}

int runFiles(Run& run) {
  // A wildcard can bring in a file whose name reads as an option: -s1.txt
  // would wipe the sources. Such a word is refused before anything is done.
  if (const std::string* word = optionWordNamingFile(run.commandWords)) {
    showMessage(run.messages, kMsgOptionNamesFile, *word);
    return kMsgOptionNamesFile;
  }
  RunEnd gathered = gatherSettings(run);
  wipeKeyTexts(run);
  if (gathered) return *gathered;
  Settings& s = run.settings;
  if (run.fileNames.empty()) return run.filePassedOver ? 1 : showHelp(run.messages);
  if (s.verbose || s.mode == kModeList) writeError(run.messages.slots[kSlotTitle] + "\n");
  if (s.keyCount == 0 && (s.mode == kModeEncrypt || s.mode == kModeDecrypt)) {
    if (RunEnd end = obtainKey(run)) return *end;
  } else if (s.keyCount > 0) {
    if (RunEnd end = judgeKeyText(s.keyTextCheck, s.mode, run.messages)) return *end;
  }
  makeKeyCheck(s.key, s.keyCheck);

  for (const std::string& name : run.fileNames) {
    Step step = treatFile(run, name);
    std::fflush(stdout);
    if (step.kind == Step::endRun) return step.exitCode;
    if (step.kind == Step::nextFile) run.filePassedOver = true;
  }
  return run.filePassedOver ? 1 : 0;
}

}  // namespace

int runQeb(int argc, char** argv) {
  installInterruptHandlers();
  disableCoreDumps();
  applyCipherPathSwitch(environmentValue(kCipherPathVariable));
  int code;
  try {
    Run run;
    takeCommandWords(argc, argv, run.commandWords);
    code = runFiles(run);
  } catch (const std::bad_alloc&) {
    // The one failure the standard containers report by exception.
    showNoMemory();
    code = kMsgNoMemory;
  }
  std::fflush(stdout);
  return code;
}

}  // namespace qeb
