/*
 * Turns the run's options and one file's header or status into the settings that file is processed
 * with. Each planning function first resets the plan from the options; for a container being read,
 * applyHeader then replaces what the header decides. cascadeKeysFor comes last, since it takes the
 * finished cipher mask, rounds and mode from the plan.
 */
#include "container/file_plan.hpp"

#include "cipher/feal.hpp"
#include "container/keycheck.hpp"

namespace qeb {

namespace {

// The options' values; a header, where there is one to read, overrides
// them.
void startPlan(const Options& s, FilePlan& plan) {
  plan = FilePlan{};
  plan.mode = s.mode;
  plan.verbose = s.verbose;
  plan.rounds = s.rounds;
  plan.chainMode = s.chainMode;
  plan.cipherMask = s.cipherMask;
  plan.restoreTime = s.restoreTime;
  plan.encryptName = s.encryptName;
  plan.container = s.container;
}

// Mask 0 counts as FEAL-N because planDecryption later turns it into that, so its round count
// needs checking too.
bool fealSelected(unsigned cipherMask) { return cipherMask == 0 || (cipherMask & kCipherFeal) != 0; }

// The header read, once for the plan to keep.
void startFromHeader(const Options& s, const ContainerHeader& header, const std::string& storedName, FilePlan& plan) {
  // This clears the whole plan before the copies below, so `header` and `storedName` must not
  // refer to the plan's own members.
  startPlan(s, plan);
  plan.header = header;
  plan.storedName = storedName;
}

}  // namespace

PlanResult planEncryption(const Options& s, const RunKey& key, const FileStatus& input, const std::string& inputPath,
                          FilePlan& plan, BuildNotes& notes) {
  startPlan(s, plan);
  // Built for headerless output too, since the stored name and the clamped time are taken from it;
  // the size and time limits are then ignored below.
  const BuildResult built = buildHeader(input, inputPath, s, key.keyCheck, plan.header, plan.storedName, notes);
  plan.fileSize = input.size;
  plan.fileTime = plan.header.fileTime();
  plan.shownName = plan.encryptName ? cryptName(key.key, plan.storedName) : plan.storedName;
  if (!plan.container) {
    notes.timeClamped = false;
    return PlanResult::ok;
  }
  return built == BuildResult::tooLarge ? PlanResult::tooLarge : PlanResult::ok;
}

PlanResult planDecryption(const Options& s, const Key& key, const ContainerHeader& header,
                          const std::string& storedName, FilePlan& plan) {
  startFromHeader(s, header, storedName, plan);
  // Checked before the header's choices are applied, so after undefinedRounds the plan still holds
  // the options' rounds and ciphers. A DES header with mask 2 and rounds 0 passes.
  if (fealSelected(header.cipherMask()) && !fealRoundsDefined(header.rounds())) return PlanResult::undefinedRounds;
  applyHeader(plan, header);
  if (plan.cipherMask == 0) plan.cipherMask = kCipherFeal;
  plan.shownName = plan.encryptName ? cryptName(key, plan.storedName) : plan.storedName;
  return PlanResult::ok;
}

void planListing(const Options& s, const ContainerHeader& header, const std::string& storedName, FilePlan& plan) {
  startFromHeader(s, header, storedName, plan);
  // The mask stays as recorded, even 0, and the name is not deciphered: shownName stays empty.
  applyHeader(plan, header);
}

void statPlainFile(const Options& s, const FileStatus& input, FilePlan& plan) {
  startPlan(s, plan);
  plan.fileSize = input.size;
  plan.fileTime = input.modified;
}

// Mode, verbose and container are not touched; they remain the run's.
void applyHeader(FilePlan& plan, const ContainerHeader& header) {
  const std::uint8_t flags = header.flags();
  plan.restoreTime = (flags & kFlagRestoreTime) != 0;
  plan.encryptName = (flags & kFlagHiddenName) != 0;
  plan.rounds = header.rounds();
  plan.chainMode = header.chainMode();
  plan.cipherMask = header.cipherMask();
  plan.fileSize = header.fileSize();
  plan.fileTime = header.fileTime();
}

CascadeKeys cascadeKeysFor(const FilePlan& plan, const Key& key) {
  return CascadeKeys(key, plan.rounds, static_cast<unsigned>(plan.cipherMask),
                     plan.mode == Mode::encrypt ? CascadeDirection::encrypt : CascadeDirection::decrypt);
}

}  // namespace qeb
