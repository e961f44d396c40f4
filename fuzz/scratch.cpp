#include "scratch.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace qeb::fuzz {

namespace {

std::filesystem::path& directory() {
  static std::filesystem::path path;
  return path;
}

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(directory(), ignored);
}

}  // namespace

void prepareScratch() {
  if (!directory().empty()) return;
  std::random_device random;
  directory() = std::filesystem::temp_directory_path() /
                ("qeb-fuzz-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(directory());
  std::atexit(removeScratch);
  // The listing, the help and the messages would drown libFuzzer's report;
  // it writes its findings to a descriptor of its own.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

std::string scratchPath(const char* name) { return (directory() / name).string(); }

std::string scratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::string path = scratchPath(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) std::abort();
  return path;
}

}  // namespace qeb::fuzz
