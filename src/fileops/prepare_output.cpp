#include "fileops/publication.hpp"

#include "fileops/making_room.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/places.hpp"

namespace qeb {

namespace {

// `atOutput`: what the output name itself is now (unknown when free).
bool setAside(Source& source, const std::string& outputPath, const FileIdentity& atOutput) {
  source.ownName = source.name;
  source.ownPath = source.path;
  bool temporary = false;
  const SetAsideResult result = setAsideInput(source, source.read.identity, outputPath, atOutput, temporary);
  if (temporary) source.under = InputName::setAside;
  if (result == SetAsideResult::failed) return false;
  if (source.under == InputName::setAside) {
    guardSetAside(source.directory, source.name, source.ownName);
    // The rename is a change of the file's status: the change time it sets
    // is the one the disposal compares, as long as the data is as opened.
    FileStatus now;
    if (source.in.status(now) && now.size == source.read.size && now.modified == source.read.modified &&
        now.modifiedNanoseconds == source.read.modifiedNanoseconds) {
      source.read.changed = now.changed;
      source.read.changedNanoseconds = now.changedNanoseconds;
    }
  }
  return true;
}

// A character device, a FIFO or the file of standard output, written where
// it is.
Prepared prepareDirectOutput(const Source& source, Output& output, const FileStatus& target,
                             const FileIdentity& standardOutput) {
  if (target.identity == source.read.identity) return {PrepareResult::reachesInput, 0};
  const bool toStandardOutput = target.identity == standardOutput;
  output.place = toStandardOutput ? OutputPlace::standardOutput : OutputPlace::inPlace;
  output.direct = toStandardOutput ? File::standardOutput() : output.directory->openToWriteInPlace(output.name);
  FileStatus opened;
  if (!output.direct.isOpen()) return {PrepareResult::cannotOpen, output.direct.openError()};
  if (!output.direct.status(opened) || !(opened.identity == target.identity)) return {PrepareResult::notTheTarget, 0};
  return {};
}

// Whether the output's directory is one of the system's own. Asked once
// while the run holds that directory from file to file under the same text.
bool inSystemDirectory(const Output& output, SystemDirectoryAnswer& last) {
  const PathParts parts = splitPath(output.path);
  const std::string directory = joinPath({parts.drive, parts.directory, {}, {}});
  const FileIdentity& held = output.directory->identity();
  if (held.known() && held == last.identity && directory == last.directory) return last.system;
  last = {directory, held, isSystemDirectory(directory)};
  return last.system;
}

}  // namespace

Prepared prepareStandardOutput(const Source& source, Output& output) {
  output.direct = File::standardOutput();
  if (!output.direct.isOpen()) return {PrepareResult::cannotOpen, output.direct.openError()};
  FileStatus target;
  if (output.direct.status(target) && target.identity.known() && target.identity == source.read.identity) {
    output.direct = File();
    return {PrepareResult::reachesInput, 0};
  }
  output.place = OutputPlace::standardOutput;
  return {};
}

Prepared prepareOutput(Source& source, Output& output, bool backUp, const FileIdentity& standardOutput,
                       Publications& run) {
  if (source.directory.holdsPlaceOf(output.path, output.name)) {
    output.directory = &source.directory;
  } else {
    output.ownDirectory = Directory::holdingAgain(output.path, output.name, output.ownDirectory);
    output.directory = &output.ownDirectory;
  }
  const Directory& directory = *output.directory;
  if (!directory.isOpen()) return {PrepareResult::directoryUnusable, directory.openError()};
  // The name itself, then what it leads to: only a link leads elsewhere,
  // and a free name (the usual case) needs no second look.
  FileStatus name, target;
  const bool named = directory.linkStatus(output.name, name);
  // A FIFO or a device under a name qeb made up is someone else's unless
  // the user named it: it is never opened, so that neither a reader there
  // gets the data nor the open waits for one.
  const bool given = output.naming == OutputNaming::given;
  if (named && !given && !name.regular && !name.symbolicLink && !name.directory)
    return {PrepareResult::derivedNotAFile, 0};
  bool leads = named && !name.symbolicLink;
  if (leads) target = name;
  else if (named) leads = directory.status(output.name, target);
  const bool inPlace = given ? target.characterDevice || target.fifo || target.identity == standardOutput
                             : !name.symbolicLink && target.identity == standardOutput;
  if (leads && inPlace) return prepareDirectOutput(source, output, target, standardOutput);
  if (named) {
    if (leads && target.directory) return {PrepareResult::isDirectory, 0};
    if (!name.regular && !name.symbolicLink) return {PrepareResult::notAFile, 0};
  }
  if (inSystemDirectory(output, run.lastSystemDirectory)) return {PrepareResult::systemDirectory, 0};

  // Standard input's name is not its file's: it is never set aside, and an
  // output name that holds its file is the input.
  const FileIdentity atOutput = named ? name.identity : FileIdentity();
  if (source.origin == InputOrigin::standardInput) {
    if (atOutput == source.read.identity) return {PrepareResult::reachesInput, 0};
  } else if (!setAside(source, output.path, atOutput)) {
    return {PrepareResult::cannotSetAside, 0};
  }
  // An existing output stays under its name until the new one is whole:
  // then it is moved to a backup name, or, when no backup is asked for,
  // replaced in one step. With both backup names taken it is never
  // replaced: the file is passed over before anything is written. A run
  // that fails or is interrupted before leaves the name as it was.
  FileStatus existing = name;
  bool exists = named;
  if (source.under == InputName::setAside) exists = directory.linkStatus(output.name, existing);
  FileIdentity atPublication;  // what the name will hold just before the output takes it
  if (exists) {
    if (!existing.regular && !existing.symbolicLink)
      return {existing.directory ? PrepareResult::formerIsDirectory : PrepareResult::formerNotAFile, 0};
    output.replaced = existing.identity;
    if (backUp && !backupNameFree(directory, output.name)) return {PrepareResult::allNamesTaken, 0};
    output.former = backUp ? FormerOutput::backedUp : FormerOutput::replaced;
    if (output.former == FormerOutput::replaced) atPublication = existing.identity;
  }
  // The output name itself: a link there is replaced, never written through.
  // An input without a directory here (standard input named '-') has no
  // name that could lead elsewhere now: it is the file that was read. Nor
  // can an output whose name was free reach the input, whatever its name
  // leads to now: the input kept its name, the output is a new file, and
  // its publication never replaces what the name holds by then (a source
  // to go is looked at again by its name first).
  FileStatus inputNow;
  if (!source.directory.isOpen() || (!named && source.under == InputName::own)) inputNow = source.read;
  else source.directory.status(source.name, inputNow);
  switch (checkRoom(source.read.identity, inputNow.identity, atPublication, run.written)) {
    case RoomCheck::clear: break;
    case RoomCheck::reachesInput: return {PrepareResult::reachesInput, 0};
    case RoomCheck::replacesRunOutput: return {PrepareResult::replacesRunOutput, 0};
  }
  output.newFile = NewFile::create(directory);
  if (!output.newFile.isOpen()) return {PrepareResult::cannotCreate, output.newFile.error()};
  output.place = OutputPlace::newFile;
  return {};
}

bool startStandardOutputHere(Output& output) {
  if (output.place != OutputPlace::standardOutput) return false;
  FileStatus now;
  const std::int64_t at = output.direct.writePosition();
  // Only at its end does cutting back leave the file as it was.
  if (at < 0 || !output.direct.status(now) || now.size != at) return false;
  output.start = at;
  guardStandardOutputStart(at);
  return true;
}

bool withdrawOutput(Output& output) {
  if (output.start < 0) return false;
  if (!output.direct.cutTo(output.start)) return false;
  releaseStandardOutputStart();
  output.start = -1;
  return true;
}

void discardOutput(Source& source, Output& output) {
  output.newFile.discard();
  withdrawOutput(output);
  giveNameBack(source);
}

void giveNameBack(Source& source) {
  if (source.under != InputName::setAside) return;
  if (source.directory.renameNoReplace(source.name, source.ownName) == RenameResult::done) {
    source.name = source.ownName;
    source.path = source.ownPath;
    source.under = InputName::own;
    releaseSetAside();
  }
}

SetAsideGuard::~SetAsideGuard() {
  releaseBackup();
  releaseSetAside();
}

}  // namespace qeb
