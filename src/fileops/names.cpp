#include "fileops/names.hpp"

#include "platform/file.hpp"
#include "platform/files.hpp"

namespace qeb {

namespace {

std::string withExtension(const std::string& path, const char* extension) {
  PathParts parts = splitPath(path);
  parts.extension = extension;
  return joinPath(parts);
}

}  // namespace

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
  if (!spec.base.empty()) return *outputSpec;
  // Only the restored name's own base name and extension count: a stored
  // name never chooses the directory.
  const PathParts restored = splitPath(restoredName);
  return joinPath({spec.drive, spec.directory, restored.base, restored.extension});
}

bool sameFile(const std::string& a, const std::string& b) {
  return samePathText(a, b) || sameFileIdentity(a, b);
}

SetAsideResult setAsideInput(std::string& inputPath, const std::string& outputPath,
                             bool& inputIsTemporary) {
  if (!sameFile(inputPath, outputPath)) return SetAsideResult::notNeeded;
  std::string temporary = withExtension(inputPath, kTemporaryExtension);
  if (renameNoReplace(inputPath, temporary) != RenameResult::done) return SetAsideResult::failed;
  inputPath = temporary;
  inputIsTemporary = true;
  return SetAsideResult::done;
}

int backUpExisting(const std::string& outputPath) {
  FileStatus status;
  if (!linkStatus(outputPath, status)) return -1;
  // A directory is never moved: the output then cannot be created there.
  if (status.directory) return 0;
  if (renameNoReplace(outputPath, withExtension(outputPath, kFirstBackupExtension)) ==
      RenameResult::targetExists)
    renameNoReplace(outputPath, withExtension(outputPath, kSecondBackupExtension));
  return 0;
}

int createEmptyFile(const std::string& path) {
  File file(path, OpenMode::create);
  if (!file.isOpen()) return 1;
  return file.close() ? 0 : 1;
}

}  // namespace qeb
