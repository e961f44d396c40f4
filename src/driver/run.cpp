#include "driver/run.hpp"

#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "container/file_plan.hpp"
#include "container/header.hpp"
#include "container/keycheck.hpp"
#include "driver/cipher_switch.hpp"
#include "driver/flight_rules.hpp"
#include "driver/gather_options.hpp"
#include "driver/key_entry.hpp"
#include "driver/messages.hpp"
#include "driver/mode_steps.hpp"
#include "driver/options.hpp"
#include "driver/output_names.hpp"
#include "driver/pass_step.hpp"
#include "driver/publication_steps.hpp"
#include "driver/run_state.hpp"
#include "driver/tree_inputs.hpp"
#include "fileops/pass.hpp"
#include "fileops/publication.hpp"
#include "fileops/worker_pool.hpp"
#include "platform/console.hpp"
#include "platform/directory.hpp"
#include "platform/file_status.hpp"
#include "platform/held_text.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"
#include "platform/tree_walk.hpp"

namespace qeb {

namespace {

// One file of the run from its first step to its last, with the text it
// holds back while files before it are still to finish.
struct FileWork {
  FileState f;
  HeldText text;
  Step ended;  // how the steps before a pass ended, where the file has none
  bool listed = false;
  // A pass in flight on a thread of the run's, in buffers of its own.
  std::unique_ptr<PassWork> pass;
  std::unique_ptr<TransferBuffers> buffers;
  std::optional<TaskGroup> flying;
  // The names its steps may still change, while it is in flight.
  std::vector<std::string> names;

  FileWork(const std::string& name, const std::optional<std::string>& treePlace) {
    f.input.path = name;
    f.treePlace = treePlace;
  }
  // An interruption gives back only the names of a file still being
  // treated; a set-aside input is guarded for its own file alone.
  ~FileWork() { releaseGuards(); }
  void releaseGuards() {
    releaseBackup();
    if (f.input.under == InputName::setAside) releaseSetAside();
  }
  FileWork(const FileWork&) = delete;
  FileWork& operator=(const FileWork&) = delete;
};

// The steps of a file up to its pass: its input opened and read as far as
// its plan needs, its output prepared, its listing shown.
Step stepsBeforePass(Run& run, FileWork& w) {
  const Options& s = run.options;
  FileState& f = w.f;
  // Under -oDIR/, a file of a walked tree needs its place below DIR.
  if (const std::optional<TreeOutputPlace> place = treeOutputPlaceOf(run, f);
      s.mode != Mode::list && place && !place->below.empty()) {
    int error = 0;
    if (!makeDirectoriesBelow(place->base.empty() ? std::string(".") : place->base, place->below, error)) {
      showMessage(run.messages, kMsgCannotCreate, asDirectoryPath(place->base) + place->below, reasonOf(error));
      return endRun(kMsgCannotCreate);
    }
  }
  Step step = s.mode == Mode::encrypt   ? encryptSteps(run, f)
              : s.mode == Mode::decrypt ? decryptSteps(run, f)
                                        : listSteps(run, f);
  if (step.kind != Step::proceed) return step;
  w.listed = f.plan.container && (s.verbose || s.mode == Mode::list);
  // The listing of an input of unknown size shows the size it ended at.
  if (w.listed && !sizeUnknown(run, f)) listFile(run, f);
  if (s.mode == Mode::list) writeText(run.text(), "\n");
  return kProceed;
}

// The steps after the pass: what its end means, the output published, the
// source disposed of or waiting to be.
Step stepsAfterPass(Run& run, FileWork& w, Step step) {
  const Options& s = run.options;
  FileState& f = w.f;
  if (step.kind != Step::proceed) return step;
  if (w.listed && sizeUnknown(run, f)) listFile(run, f);
  if (step = publishStep(run, f); step.kind != Step::proceed) return step;
  if (f.passed == PassResult::shortBody) {
    undoSetAside(run, f);
    return passOver(run, kSlotShortBody, f.input.path,
                    std::to_string(f.restored) + " bytes of " + std::to_string(f.plan.fileSize));
  }
  step = disposeStep(run, f);
  if (s.verbose) writeText(run.text(), "\n");
  if (groupIsDue(run.publications.waiting, f.input)) disposeWaitingSources(run);
  return step;
}

// The files of a run, each begun as soon as the files before it leave
// room, its pass in flight beside theirs where the rules allow, and each
// finished strictly in the order of the files: its held text written, its
// output published, its source disposed of. A file that ends the run ends
// it as it would have alone: the files before it finished, the files after
// it abandoned as if interrupted, their text never shown.
class FilesInFlight {
 public:
  explicit FilesInFlight(Run& run) : run_(run), most_(filesInFlightFor(run)) {}
  ~FilesInFlight() { abandon(); }
  FilesInFlight(const FilesInFlight&) = delete;
  FilesInFlight& operator=(const FilesInFlight&) = delete;

  // File `i` begun; finished too unless it goes in flight.
  RunEnd treat(std::size_t i) {
    Run& run = run_;
    // The sources waiting hold handles: the next file gets room for its own.
    // With files in flight the run has room for them all to wait.
    if (files_.empty() && groupLeavesNoRoom(run.publications.waiting)) disposeWaitingSources(run);
    auto work = std::make_unique<FileWork>(run.fileNames[i],
                                           i < run.treePlaces.size() ? run.treePlaces[i] : std::nullopt);
    FileWork& w = *work;
    w.f.input.directory = std::move(run.heldInputDirectory);
    w.f.output.ownDirectory = std::move(run.heldOutputDirectory);
    const bool retries = run.options.mode == Mode::decrypt && run.options.container;
    if (!files_.empty() && !inputClearOf(w.f.input.path, retries, namesTaken()))
      if (RunEnd end = finishAll()) return end;

    Step step;
    {
      TextHold hold(files_.empty() ? nullptr : &w.text);
      run.awaitTurn = [this, &w] { return awaitTurn(w); };
      run.outputMayGoAhead = [this](const FileState& f) { return files_.empty() || outputClearOf(f, namesTaken()); };
      step = stepsBeforePass(run, w);
      run.awaitTurn = nullptr;
      run.outputMayGoAhead = nullptr;
    }
    if (ended_) return ended_;
    const bool passes = step.kind == Step::proceed && run.options.mode != Mode::list;
    if (!passes) {
      if (files_.empty()) return finishFile(w, step);
      w.ended = step;
      files_.push_back(std::move(work));
      return files_.size() >= most_ || step.kind == Step::endRun ? finishAll() : RunEnd();
    }
    const bool onlyWork = files_.empty() && i + 1 == run.fileNames.size();
    if (most_ > 1 && !files_.empty() && passMayFly(run, w.f, onlyWork) && w.f.input.read.size < kHandOverPaysBytes) {
      // Less work than handing it over: passed here, its turn still to come.
      TextHold hold(&w.text);
      w.pass = std::make_unique<PassWork>(run, w.f);
      w.pass->setup.threads = PassThreads{1, 0, true};
      runPass(*w.pass, w.f, run.transferBuffers);
      w.names = namesTouched(w.f.input.path, w.f.output.path);
      files_.push_back(std::move(work));
      return files_.size() >= most_ ? finishHead() : RunEnd();
    }
    if (most_ > 1 && passMayFly(run, w.f, onlyWork) && w.f.input.read.size >= kHandOverPaysBytes && startInFlight(w)) {
      files_.push_back(std::move(work));
      return files_.size() >= most_ ? finishHead() : RunEnd();
    }
    // On its own, on as many threads as pay, once its turn has come.
    if (!awaitTurn(w)) return ended_;
    step = stepsAfterPass(run, w, passStep(run, w.f));
    return finishFile(w, step);
  }

  // Every file begun finished, in order.
  RunEnd finishAll() {
    while (!files_.empty())
      if (RunEnd end = finishHead()) return end;
    return RunEnd();
  }

 private:
  // The pass goes to a thread of the run's; false when the system gives
  // none, and the file then waits for its turn.
  bool startInFlight(FileWork& w) {
    if (spare_.empty()) spare_.push_back(std::make_unique<TransferBuffers>());
    w.buffers = std::move(spare_.back());
    spare_.pop_back();
    w.pass = std::make_unique<PassWork>(run_, w.f);
    // One thread a pass: the others carry the other files.
    w.pass->setup.threads = PassThreads{1, 0, true};
    w.flying.emplace(run_.workers);
    const bool given = w.flying->submit([&w] {
      thread_local const bool kept = (keepInterruptsFromThisThread(), true);
      (void)kept;
      TextHold hold(&w.text);
      try {
        runPass(*w.pass, w.f, *w.buffers);
      } catch (const std::bad_alloc&) {
        w.pass->result = PassResult::noBuffer;
      }
    });
    if (!given) {
      w.flying.reset();
      w.pass.reset();
      spare_.push_back(std::move(w.buffers));
      return false;
    }
    w.names = namesTouched(w.f.input.path, w.f.output.path);
    return true;
  }

  // The pass of a file in flight over, its buffers back for the next.
  void landPass(FileWork& w) {
    if (!w.flying) return;
    w.flying->wait();
    w.flying.reset();
    spare_.push_back(std::move(w.buffers));
  }

  // The names the files in flight may still change, and the sources
  // waiting, which go when the group does.
  std::vector<std::string> namesTaken() const {
    std::vector<std::string> names = namesWaiting(run_.publications.waiting);
    for (const auto& w : files_) names.insert(names.end(), w->names.begin(), w->names.end());
    return names;
  }

  // The file being begun waits for its turn: every file before it
  // finished, its text so far written, and the rest as it comes.
  bool awaitTurn(FileWork& w) {
    if (RunEnd end = finishAll()) {
      ended_ = end;
      return false;
    }
    writeHeldText(w.text);
    holdTextHere(nullptr);
    return true;
  }

  RunEnd finishHead() {
    TextHold direct(nullptr);
    std::unique_ptr<FileWork> work = std::move(files_.front());
    files_.pop_front();
    FileWork& w = *work;
    Step step = w.ended;
    if (w.pass) {
      landPass(w);
      writeHeldText(w.text);
      step = stepsAfterPass(run_, w, passOutcome(run_, w.f, *w.pass));
      w.pass.reset();  // the file's keys wiped
    }
    return finishFile(w, step);
  }

  RunEnd finishFile(FileWork& w, Step step) {
    Run& run = run_;
    writeHeldText(w.text);
    std::fflush(stdout);
    // The directories of a file's work are held for the next file's.
    run.heldInputDirectory = std::move(w.f.input.directory);
    run.heldOutputDirectory = std::move(w.f.output.ownDirectory);
    w.releaseGuards();
    if (step.kind == Step::endRun) {
      abandon();
      // The files done before are finished as asked.
      disposeWaitingSources(run);
      ended_ = step.exitCode;
      return ended_;
    }
    if (step.kind == Step::nextFile) run.filePassedOver = true;
    return RunEnd();
  }

  // The files begun after one that ends the run go as if interrupted:
  // nothing of their outputs stays, nothing of their text is shown.
  void abandon() {
    HeldText dropped;
    TextHold hold(&dropped);
    for (const auto& w : files_) {
      landPass(*w);
      discardOutput(w->f.input, w->f.output);
    }
    files_.clear();
  }

  Run& run_;
  const std::size_t most_;
  std::deque<std::unique_ptr<FileWork>> files_;  // begun, not finished, in order
  std::vector<std::unique_ptr<TransferBuffers>> spare_;
  RunEnd ended_;
};

// As many threads as pay for large files, unless the hidden switch fixes a
// count, which then holds for every file whatever its size.
PassThreads passThreadsFromSwitch() {
  const unsigned fixed = passThreadsSwitch(environmentValue(kThreadsVariable), 0);
  if (fixed > 0) return {fixed, 0, true};
  return {defaultPassThreads(), kThreadedInputBytes};
}

ExitCode runFiles(Run& run) {
  // A wildcard can bring in a file whose name reads as an option: -s1.txt
  // would wipe the sources. Such a word is refused before anything is done.
  if (const std::string* word = optionWordNamingFile(run.commandWords)) {
    // ./WORD names the same file only when the word is a relative path.
    const std::string shown = withControlBytesMasked(*word);
    if ((*word)[0] == '/') return refuseCommandLine(run.messages, kSlotOptionNamesRootedFile, shown);
    return refuseCommandLineWithMessage(run.messages, kMsgOptionNamesFile, shown);
  }
  switch (helpOrVersionRequest(run.commandWords)) {
    case Request::none: break;
    case Request::help: return showHelp(run.messages);
    case Request::version: {
      const std::vector<std::string> places = configPlaces();
      return showVersion(configPathAmong(places), places);
    }
  }
  RunEnd gathered = gatherOptions(run);
  wipeKeyTexts(run);
  if (gathered) return *gathered;
  const Options& s = run.options;
  // A tree with nothing the mode takes is no mistake of the command line.
  if (expandTrees(run) && run.fileNames.empty()) return run.filePassedOver ? kExitPassedOver : kExitDone;
  if (!run.fileNames.empty() && ciphertextGoesToTerminal(run))
    return refuseCommandLine(run.messages, kSlotCiphertextToTerminal,
                             *s.outputSpec == kStandardOutputName ? "-o-: standard output" : *s.outputSpec);
  if (run.fileNames.empty()) {
    if (run.filePassedOver) return kExitPassedOver;
    // A bare qeb asks for the help; words that name no file are a mistake
    // a script must be able to tell from success.
    if (run.commandWords.empty()) return showHelp(run.messages);
    return refuseCommandLine(run.messages, kSlotNoFileNamed);
  }
  // One stream holds one container: outputs written one after another into
  // it would read back as the first alone.
  if (s.mode != Mode::list && run.fileNames.size() > 1 && outputSpecNamesStream(run)) {
    showNotice(run.messages, kSlotStreamTakesOneFile, "-o" + *s.outputSpec, std::to_string(run.fileNames.size()));
    return kExitRefused;
  }
  if (s.verbose || s.mode == Mode::list) writeError(run.messages.slots[kSlotTitle] + "\n");
  // FEAL-N alone in ECB only because nothing chose otherwise: once a run,
  // the strong choice named.
  if (s.mode == Mode::encrypt && s.verbose && !s.ciphersChosen)
    showNotice(run.messages, kSlotWeakDefault, {}, "FEAL-" + std::to_string(s.rounds));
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

  FilesInFlight files(run);
  for (std::size_t i = 0; i < run.fileNames.size(); ++i)
    if (RunEnd end = files.treat(i)) return *end;
  if (RunEnd end = files.finishAll()) return *end;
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
