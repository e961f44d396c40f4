#include "fileops/making_room.hpp"

#include "fileops/output_paths.hpp"
#include "platform/file_status.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"

namespace qeb {

bool takesInputsName(const std::string& inputPath, const FileIdentity& read, const std::string& outputPath,
                     const FileIdentity& atOutput) {
  return samePathText(inputPath, outputPath) || atOutput == read;
}

SetAsideResult setAsideInput(InputPlace& input, const FileIdentity& read, const std::string& outputPath,
                             const FileIdentity& atOutput, bool& inputIsTemporary) {
  if (!takesInputsName(input.path, read, outputPath, atOutput)) return SetAsideResult::notNeeded;
  FileStatus name;
  if (!input.directory.linkStatus(input.name, name) || !(name.regular || name.symbolicLink))
    return SetAsideResult::failed;
  const std::string temporary = withExtension(input.name, kTemporaryExtension);
  if (input.directory.renameNoReplace(input.name, temporary) != RenameResult::done) return SetAsideResult::failed;
  // An input that is a symbolic link to the output's file moves alone: the
  // data would stay under the output path, to be backed up from under the
  // link or replaced.
  if (name.symbolicLink && identityOf(outputPath) == read) {
    if (input.directory.renameNoReplace(temporary, input.name) != RenameResult::done) {
      input.name = temporary;
      input.path = withExtension(input.path, kTemporaryExtension);
      inputIsTemporary = true;
    }
    return SetAsideResult::failed;
  }
  input.name = temporary;
  input.path = withExtension(input.path, kTemporaryExtension);
  inputIsTemporary = true;
  return SetAsideResult::done;
}

bool backupNameFree(const Directory& directory, const std::string& name) {
  FileStatus status;
  return !directory.linkStatus(withExtension(name, kFirstBackupExtension), status) ||
         !directory.linkStatus(withExtension(name, kSecondBackupExtension), status);
}

namespace {

RenameResult moveToBackup(const Directory& directory, const std::string& name, const char* extension,
                          std::string* backupName) {
  const std::string backup = withExtension(name, extension);
  // Guarded before the move: until then the name is taken, and giving it
  // back never replaces what holds it.
  guardBackup(directory, backup, name);
  const RenameResult result = directory.renameNoReplace(name, backup);
  if (result != RenameResult::done) releaseBackup();
  else if (backupName != nullptr) *backupName = backup;
  return result;
}

}  // namespace

BackupResult backUpExisting(const Directory& directory, const std::string& name, std::string* backupName, int* error) {
  FileStatus status;
  if (!directory.linkStatus(name, status)) return BackupResult::noFile;
  // A directory, a device, a FIFO is never moved: what stands there is not
  // an earlier output.
  if (!status.regular && !status.symbolicLink) return BackupResult::leftInPlace;
  RenameResult first = moveToBackup(directory, name, kFirstBackupExtension, backupName);
  if (first == RenameResult::done) return BackupResult::movedAside;
  if (first == RenameResult::targetExists) {
    RenameResult second = moveToBackup(directory, name, kSecondBackupExtension, backupName);
    if (second == RenameResult::done) return BackupResult::movedAside;
    if (second == RenameResult::targetExists) return BackupResult::leftInPlace;
  }
  // The failed rename's reason, before another call replaces it.
  const int why = directory.error();
  // Gone in the meantime: nothing is in the way any more.
  if (!directory.linkStatus(name, status)) return BackupResult::noFile;
  if (error != nullptr) *error = why;
  return BackupResult::cannotMove;
}

bool restoreBackup(const Directory& directory, const std::string& name, const std::string& backupName) {
  const bool restored = directory.renameNoReplace(backupName, name) == RenameResult::done;
  releaseBackup();
  return restored;
}

RoomCheck checkRoom(const FileIdentity& read, const FileIdentity& inputNow, const FileIdentity& output,
                    const RunOutputs& written) {
  if (read.known() && (!(inputNow == read) || output == read)) return RoomCheck::reachesInput;
  for (const FileIdentity& earlier : written.files)
    if (output == earlier) return RoomCheck::replacesRunOutput;
  return RoomCheck::clear;
}

}  // namespace qeb
