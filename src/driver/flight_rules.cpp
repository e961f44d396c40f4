#include "driver/flight_rules.hpp"

#include <algorithm>

#include "cipher/cascade.hpp"
#include "driver/options.hpp"
#include "fileops/making_room.hpp"
#include "fileops/output_paths.hpp"
#include "fileops/publication.hpp"
#include "platform/file_status.hpp"
#include "platform/handles.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"

namespace qeb {

namespace {

// The handles a full group of waiting sources may hold, in files' worth:
// each source its directory, a handle to wipe it, its output and that
// output's directory, twice over.
constexpr std::int64_t kGroupHandlesInFiles = static_cast<std::int64_t>(SourceGroup::kMostFiles) * 6 /
                                              SourceGroup::kHandlesForOneFile;

std::string entryKey(const std::string& path) {
  const PathParts parts = splitPath(path);
  std::string key = parts.base + parts.extension;
  for (char& c : key) c = asciiUpper(c);
  return key;
}

bool meets(const std::vector<std::string>& names, const std::vector<std::string>& taken) {
  for (const std::string& name : names)
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) return true;
  return false;
}

}  // namespace

std::size_t filesInFlightFor(const Run& run) {
  if (run.options.mode == Mode::list || run.fileNames.size() < 2) return 1;
  std::size_t most = std::min<std::size_t>(run.passThreads.count, kMostFilesInFlight);
  // Each file in flight holds up to a file's handles, and the sources
  // waiting as many as a full group takes, beside the next file's own.
  if (const std::optional<std::int64_t> left = handlesLeft()) {
    const std::int64_t files = *left / SourceGroup::kHandlesForOneFile - 2 - kGroupHandlesInFiles;
    most = files < 2 ? 1 : std::min(most, static_cast<std::size_t>(files));
  }
  return most;
}

std::vector<std::string> namesTouched(const std::string& inputPath) {
  return {entryKey(inputPath), entryKey(withExtension(inputPath, kTemporaryExtension))};
}

std::vector<std::string> namesTouched(const std::string& inputPath, const std::string& outputPath) {
  std::vector<std::string> names = namesTouched(inputPath);
  names.push_back(entryKey(outputPath));
  names.push_back(entryKey(withExtension(outputPath, kFirstBackupExtension)));
  names.push_back(entryKey(withExtension(outputPath, kSecondBackupExtension)));
  return names;
}

std::vector<std::string> namesWaiting(const SourceGroup& group) {
  std::vector<std::string> names;
  for (const WaitingSource& w : group.files) names.push_back(entryKey(w.inputPath));
  return names;
}

bool inputClearOf(const std::string& path, bool retriesWithExtension, const std::vector<std::string>& taken) {
  if (path == kStandardInputWord) return false;
  std::vector<std::string> names{entryKey(path)};
  if (retriesWithExtension) names.push_back(entryKey(path + kContainerExtension));
  if (meets(names, taken)) return false;
  // A FIFO or a device may wait for a writer, or tell its size only by
  // ending: the files before are finished by then, their text shown.
  FileStatus name;
  return !linkStatus(path, name) || name.regular;
}

bool outputClearOf(const FileState& f, const std::vector<std::string>& taken) {
  if (entryKey(f.output.path) == entryKey(f.input.path)) return false;
  return !meets(namesTouched(f.input.path, f.output.path), taken);
}

bool passMayFly(const Run& run, const FileState& f, bool onlyWork) {
  if (f.input.origin != InputOrigin::named || !f.input.read.regular || f.input.under != InputName::own) return false;
  if (f.output.place != OutputPlace::newFile || f.spool || f.crcAhead) return false;
  if (run.options.verbose && run.errorIsTerminal) return false;
  const std::int64_t size = f.input.read.size;
  const bool chained = f.plan.chainMode == kChainCbc && f.plan.mode == Mode::encrypt;
  if (onlyWork && size >= run.passThreads.smallestThreadedInput) return false;
  return chained || size < kSplitPaysAloneBytes;
}

}  // namespace qeb
