/*
 * Output paths are built by splitting paths into parts, replacing or filling some, and joining
 * them again. The output kind picks the rule: encrypted and headerless outputs merge the input's
 * path with the spec, restored ones take the spec or the stored name. Nothing is kept between
 * calls.
 */
#include "fileops/output_paths.hpp"

#include "platform/text.hpp"

namespace qeb {

std::string withExtension(const std::string& path, std::string_view extension) {
  PathParts parts = splitPath(path);
  parts.extension = extension;
  return joinPath(parts);
}

bool isContainerExtension(std::string_view extension) {
  const std::string_view container(kContainerExtension);
  if (extension.size() != container.size()) return false;
  // Only the argument is upper-cased, so kContainerExtension must stay in capitals: .qeb matches,
  // qeb without its dot already failed on size.
  for (std::size_t i = 0; i < extension.size(); ++i)
    if (asciiUpper(extension[i]) != container[i]) return false;
  return true;
}

std::string mergeOutputPath(const std::string& source, const PathParts& target, std::string_view defaultExtension) {
  const PathParts from = splitPath(source);
  PathParts out = target;
  if (out.drive.empty()) out.drive = from.drive;
  if (out.directory.empty()) out.directory = from.directory;
  if (out.base.empty()) out.base = from.base;
  // The source's extension is never inherited: x.txt with an empty target and .OUT gives x.OUT.
  if (out.extension.empty()) out.extension = defaultExtension;
  return joinPath(out);
}

std::string deriveOutputPath(OutputKind kind, const std::string& inputPath,
                             const std::optional<std::string>& outputSpec, std::size_t fileCount,
                             std::string_view restoredName) {
  PathParts spec = splitPath(outputSpec.value_or(std::string()));
  // One name cannot serve several files: each keeps its own.
  if (fileCount > 1) spec.base.clear();
  if (kind == OutputKind::encrypted) return mergeOutputPath(inputPath, spec, kContainerExtension);
  if (kind == OutputKind::headerlessPlain) return mergeOutputPath(inputPath, spec, kRawOutputExtension);
  // A base still set here came from outputSpec, so it holds a value; it is returned as given, no
  // extension added.
  if (!spec.base.empty()) return *outputSpec;
  // Only the restored name's own base name and extension count: a stored
  // name never chooses the directory.
  const PathParts restored = splitPath(restoredName);
  return joinPath({spec.drive, spec.directory, restored.base, restored.extension});
}

FileIdentity identityOf(const std::string& path) {
  FileStatus status;
  return fileStatus(path, status) ? status.identity : FileIdentity();
}

bool sameFile(const std::string& a, const std::string& b) {
  // Equal names settle it without a status lookup.
  return samePathText(a, b) || identityOf(a) == identityOf(b);
}

}  // namespace qeb
