#include "driver/output_names.hpp"

#include <optional>

#include "driver/options.hpp"
#include "driver/standard_input.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/paths.hpp"

namespace qeb {

namespace {

// The stored name of an input of unknown size whose output -o does not
// name.
constexpr char kUnnamedInputName[] = "STDIN";

// An output named by -o that is a stream already (standard output, a FIFO,
// a character device) is written as it is, in every mode; no name is made
// from it.
bool isStream(const Run& run, const FileStatus& status) {
  return status.characterDevice || status.fifo || status.identity == run.standardOutput;
}

bool namesStream(const Run& run, const std::string& spec) {
  if (spec == kStandardOutputName) return true;
  FileStatus status;
  return fileStatus(spec, status) && isStream(run, status);
}

// An existing directory named without a trailing separator takes the
// outputs, as it does for cp and mv.
OutputSpecKind outputSpecKindOf(Run& run) {
  if (!run.options.outputSpec) return OutputSpecKind::name;
  if (!run.outputSpecKind) {
    const std::string& spec = *run.options.outputSpec;
    FileStatus status;
    const bool exists = !spec.empty() && spec != kStandardOutputName && fileStatus(spec, status);
    run.outputSpecKind = spec == kStandardOutputName || (exists && isStream(run, status)) ? OutputSpecKind::stream
                         : exists && status.directory                                     ? OutputSpecKind::directory
                                                                                          : OutputSpecKind::name;
  }
  return *run.outputSpecKind;
}

std::string nameOnly(const std::string& path) {
  const PathParts parts = splitPath(path);
  return joinPath({{}, {}, parts.base, parts.extension});
}

}  // namespace

bool outputSpecNamesStream(Run& run) { return outputSpecKindOf(run) == OutputSpecKind::stream; }

std::optional<TreeOutputPlace> treeOutputPlaceOf(Run& run, const FileState& f) {
  if (!f.treePlace) return std::nullopt;
  const std::optional<std::string>& spec = run.options.outputSpec;
  if (!spec) {
    const PathParts input = splitPath(f.input.path);
    return TreeOutputPlace{input.drive + input.directory, {}};
  }
  switch (outputSpecKindOf(run)) {
    case OutputSpecKind::stream: return std::nullopt;
    case OutputSpecKind::directory: return TreeOutputPlace{*spec, *f.treePlace};
    case OutputSpecKind::name: break;
  }
  const PathParts parts = splitPath(*spec);
  // One name serves a tree of one file; several keep their own names in
  // the directory the name gives.
  if (run.fileNames.size() == 1 && !(parts.base.empty() && parts.extension.empty())) return std::nullopt;
  return TreeOutputPlace{parts.drive + parts.directory, *f.treePlace};
}

std::string outputPathFor(Run& run, const FileState& f, OutputKind kind, std::string_view restored) {
  std::optional<std::string> spec = run.options.outputSpec;
  switch (outputSpecKindOf(run)) {
    case OutputSpecKind::stream: return *spec;
    case OutputSpecKind::directory: spec = asDirectoryPath(*spec); break;
    case OutputSpecKind::name: break;
  }
  // A file of a walked tree keeps its place, below the directory -o names.
  if (const std::optional<TreeOutputPlace> place = treeOutputPlaceOf(run, f))
    spec = asDirectoryPath(place->below.empty() ? place->base : asDirectoryPath(place->base) + place->below);
  const std::string source = lendsItsDirectory(f.input)           ? f.input.path
                             : f.input.path == kStandardInputWord ? std::string(kStandardInputName)
                                                                  : nameOnly(f.input.path);
  return deriveOutputPath(kind, source, spec, run.fileNames.size(), restored);
}

OutputNaming outputNamingOf(Run& run, const std::string& path) {
  const std::optional<std::string>& spec = run.options.outputSpec;
  if (spec && (outputSpecNamesStream(run) || *spec == path)) return OutputNaming::given;
  return OutputNaming::derived;
}

bool ciphertextGoesToTerminal(Run& run) {
  const Options& s = run.options;
  if (s.mode != Mode::encrypt || !outputSpecNamesStream(run)) return false;
  const std::string& spec = *s.outputSpec;
  FileStatus status;
  if (spec == kStandardOutputName || (fileStatus(spec, status) && status.identity == run.standardOutput))
    return File::standardOutput().isTerminal();
  return status.characterDevice && File(spec, OpenMode::readNoWait).isTerminal();
}

std::string storedNameSourceOf(const Run& run, const FileState& f) {
  if (!run.options.outputSpec || namesStream(run, f.output.path)) return kUnnamedInputName;
  PathParts parts = splitPath(f.output.path);
  if (isContainerExtension(parts.extension)) {
    const PathParts inner = splitPath(parts.base);
    parts.base = inner.base;
    parts.extension = inner.extension;
  }
  const std::string name = parts.base + parts.extension;
  return name.empty() ? std::string(kUnnamedInputName) : name;
}

}  // namespace qeb
