// A list file from anywhere: the names come out as written, within the
// per-file count and byte budget.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/config.hpp"
#include "scratch.hpp"

using namespace qeb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::prepareScratch();
  const std::string path = fuzz::scratchFile("names.lst", data, size);
  std::vector<std::string> names = {"before"};
  readListFile(path, names);
  if (names.empty() || names.front() != "before") __builtin_trap();
  if (names.size() > 1 + 512) __builtin_trap();
  std::size_t budget = 0;
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty()) __builtin_trap();
    budget += name.size() + 3;
    // Each name is a run of the file's bytes without white space.
    for (char c : name)
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') __builtin_trap();
  }
  if (budget > 4096) __builtin_trap();
  return 0;
}
