#include "driver/output_names.hpp"

#include <optional>

#include "driver/options.hpp"
#include "driver/standard_input.hpp"
#include "platform/file.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace qeb {

namespace {

// The stored name of an input of unknown size whose output -o does not
// name.
constexpr char kUnnamedInputName[] = "STDIN";

// An output named by -o that is a stream already (standard output, a FIFO,
// a character device) is written as it is, in every mode; no name is made
// from it.
bool namesStream(const Run& run, const std::string& spec) {
  if (spec == kStandardOutputName) return true;
  FileStatus status;
  return fileStatus(spec, status) &&
         (status.characterDevice || status.fifo || status.identity == run.standardOutput);
}

std::string nameOnly(const std::string& path) {
  const PathParts parts = splitPath(path);
  return joinPath({{}, {}, parts.base, parts.extension});
}

}  // namespace

bool outputSpecNamesStream(Run& run) {
  if (!run.options.outputSpec) return false;
  if (!run.outputSpecNamesStream) run.outputSpecNamesStream = namesStream(run, *run.options.outputSpec);
  return *run.outputSpecNamesStream;
}

std::string outputPathFor(Run& run, const FileState& f, OutputKind kind, std::string_view restored) {
  const std::optional<std::string>& spec = run.options.outputSpec;
  if (outputSpecNamesStream(run)) return *spec;
  const std::string source = lendsItsDirectory(f.input) ? f.input.path
                             : f.input.path == kStandardInputWord ? std::string(kStandardInputName)
                                                                  : nameOnly(f.input.path);
  return deriveOutputPath(kind, source, spec, run.fileNames.size(), restored);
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
