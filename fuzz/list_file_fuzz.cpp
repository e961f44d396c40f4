// A list file from anywhere: the names come out as written, each no
// longer than a path; a list refused gives none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/config.hpp"
#include "platform/error_text.hpp"
#include "scratch.hpp"

using namespace qeb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::prepareScratch();
  const std::string path = fuzz::scratchFile("names.lst", data, size);
  std::vector<std::string> names = {"before"};
  const ListResult result = readListFile(path, names);
  const bool quotes = std::string(reinterpret_cast<const char*>(data), size).find('"') != std::string::npos;
  if (names.empty() || names.front() != "before") __builtin_trap();
  if (result != ListResult::read && names.size() != 1) __builtin_trap();
  std::size_t bytes = 0;
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.size() > longestPathBytes()) __builtin_trap();
    bytes += name.size();
    // Each name is a run of the file's bytes without white space; only a
    // stretch in quotes, which closes on its line, is empty or keeps
    // blanks, and no name keeps a quote.
    if (name.find_first_of("\"\n\r") != std::string::npos) __builtin_trap();
    if (!quotes && (name.empty() || name.find_first_of(" \t\v\f") != std::string::npos)) __builtin_trap();
  }
  if (bytes > size) __builtin_trap();
  return 0;
}
