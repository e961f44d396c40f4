/*
 * Builds output paths from the parts of the input path, the output specification and a stored
 * name, and clears the way for the file to be written there. Paths are split, filled in and joined
 * again; files are compared by device and inode, so different spellings of a path or hard links
 * are recognised as one file. The identity of the input has to be taken before setAsideInput
 * renames it, because checkRoom later compares it with what the paths lead to then. RunOutputs
 * grows through rememberOutput and is read by checkRoom.
 */
#include "fileops/names.hpp"

#include "platform/file.hpp"
#include "platform/files.hpp"

namespace qeb {

namespace {

// The extension is replaced, not appended: report.txt and report.doc both become report.$$$, so
// two inputs can compete for one name.
std::string withExtension(const std::string& path, const char* extension) {
  PathParts parts = splitPath(path);
  parts.extension = extension;
  return joinPath(parts);
}

bool leadsToDirectory(const std::string& path) {
  FileStatus status;
  return fileStatus(path, status) && status.directory;
}

}  // namespace

// The source's extension is never carried over: x.txt with a target that names only a directory
// and the default .QEB becomes x.QEB in that directory.
std::string mergeOutputPath(const std::string& source, const PathParts& target,
                            std::string_view defaultExtension) {
  const PathParts from = splitPath(source);
  PathParts out = target;
  if (out.drive.empty()) out.drive = from.drive;
  if (out.directory.empty()) out.directory = from.directory;
  if (out.base.empty()) out.base = from.base;
  if (out.extension.empty()) out.extension = defaultExtension;
  return joinPath(out);
}

std::string deriveOutputPath(int mode, int container, const std::string& inputPath,
                             const std::optional<std::string>& outputSpec, std::size_t fileCount,
                             std::string_view restoredName) {
  PathParts spec = splitPath(outputSpec.value_or(std::string()));
  // One name cannot serve several files: each keeps its own.
  if (fileCount > 1) spec.base.clear();
  if (mode == 0) return mergeOutputPath(inputPath, spec, kContainerExtension);
  if (container == 0) return mergeOutputPath(inputPath, spec, kRawOutputExtension);
  // A base name given for a single file is used exactly as written, with no default extension
  // added.
  if (!spec.base.empty()) return *outputSpec;
  // Only the restored name's own base name and extension count: a stored
  // name never chooses the directory.
  const PathParts restored = splitPath(restoredName);
  // Unlike in mergeOutputPath, an empty drive or directory is not filled from the input path, and
  // an extension in the specification is not used.
  return joinPath({spec.drive, spec.directory, restored.base, restored.extension});
}

FileIdentity identityOf(const std::string& path) {
  FileStatus status;
  if (!fileStatus(path, status)) return {};
  return {true, status.device, status.inode};
}

// Two unknown identities are not equal, so paths that lead nowhere never count as the same file.
bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool sameFile(const std::string& a, const std::string& b) {
  return samePathText(a, b) || sameFileIdentity(a, b);
}

SetAsideResult setAsideInput(std::string& inputPath, const std::string& outputPath,
                             bool& inputIsTemporary) {
  if (!sameFile(inputPath, outputPath)) return SetAsideResult::notNeeded;
  // Taken before the rename, since afterwards the old path no longer leads to the input.
  const FileIdentity input = identityOf(inputPath);
  std::string temporary = withExtension(inputPath, kTemporaryExtension);
  if (renameNoReplace(inputPath, temporary) != RenameResult::done) return SetAsideResult::failed;
  // An input that is a symbolic link to the output's file moves alone: the
  // data would stay under the output path, to be backed up from under the
  // link or overwritten.
  FileStatus moved;
  if (linkStatus(temporary, moved) && moved.symbolicLink &&
      sameIdentity(identityOf(outputPath), input)) {
    // When the link cannot be given its name back, the caller still learns through inputPath where
    // it is now, although the result is failed.
    if (renameNoReplace(temporary, inputPath) != RenameResult::done) {
      inputPath = temporary;
      inputIsTemporary = true;
    }
    return SetAsideResult::failed;
  }
  inputPath = temporary;
  inputIsTemporary = true;
  return SetAsideResult::done;
}

BackupResult backUpExisting(const std::string& outputPath) {
  FileStatus status;
  if (!linkStatus(outputPath, status)) return BackupResult::noFile;
  // A directory is never moved: the output then cannot be created there.
  if (status.directory || (status.symbolicLink && leadsToDirectory(outputPath)))
    return BackupResult::leftInPlace;
  RenameResult first = renameNoReplace(outputPath, withExtension(outputPath, kFirstBackupExtension));
  if (first == RenameResult::done) return BackupResult::movedAside;
  // Only a taken .OLD name leads to the second try; another error would not be cured by a
  // different extension.
  if (first == RenameResult::targetExists) {
    RenameResult second =
        renameNoReplace(outputPath, withExtension(outputPath, kSecondBackupExtension));
    if (second == RenameResult::done) return BackupResult::movedAside;
    if (second == RenameResult::targetExists) return BackupResult::leftInPlace;
  }
  // Gone in the meantime: nothing is in the way any more.
  if (!linkStatus(outputPath, status)) return BackupResult::noFile;
  return BackupResult::cannotMove;
}

bool releaseSharedName(const std::string& outputPath) {
  FileStatus status;
  if (!linkStatus(outputPath, status) || status.directory) return true;
  // A link to a directory is left alone, and a regular file counts as shared from its second hard
  // link on.
  const bool shared = status.symbolicLink ? !leadsToDirectory(outputPath)
                                          : status.regular && status.links > 1;
  if (!shared) return true;
  // A failed removal still succeeds if the name has vanished by itself.
  return removeFile(outputPath) || !linkStatus(outputPath, status);
}

// Call it once the output exists: a path without a file has no identity and is silently not
// recorded.
void rememberOutput(RunOutputs& outputs, const std::string& path) {
  FileIdentity identity = identityOf(path);
  if (identity.known) outputs.files.push_back(identity);
}

RoomCheck checkRoom(const std::string& inputPath, const FileIdentity& input,
                    const std::string& outputPath, const RunOutputs& written) {
  const FileIdentity output = identityOf(outputPath);
  // An unknown input identity skips this test. An output path that leads to no file matches
  // nothing here or in the loop below.
  if (input.known && (!sameIdentity(identityOf(inputPath), input) || sameIdentity(output, input)))
    return RoomCheck::reachesInput;
  for (const FileIdentity& earlier : written.files)
    if (sameIdentity(output, earlier)) return RoomCheck::replacesRunOutput;
  return RoomCheck::clear;
}

int createEmptyFile(const std::string& path) {
  File file(path, OpenMode::create);
  if (!file.isOpen()) return 1;
  // A failing close also counts as a file that could not be created.
  return file.close() ? 0 : 1;
}

}  // namespace qeb
