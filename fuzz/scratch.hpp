#pragma once
// What every fuzz target shares: a scratch directory of its own for the
// files the readers take by path, and a quiet standard output.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qeb::fuzz {

// Makes the scratch directory on the first call and sends standard output
// to /dev/null. Standard error stays: libFuzzer reports there.
void prepareScratch();

// The path of a file in the scratch directory holding exactly these bytes.
std::string scratchFile(const char* name, const std::uint8_t* data, std::size_t size);

// The path of a file in the scratch directory that the caller may create.
std::string scratchPath(const char* name);

}  // namespace qeb::fuzz
