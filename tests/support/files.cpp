/*
 * Gives tests a scratch directory tied to the lifetime of an object, whole-file reads and writes,
 * and byte data that repeats for the same seed. The directory's name is made with the same random
 * bytes and hex text that tests can call themselves. A failed write throws, while a file that
 * cannot be opened for reading is recorded as a test failure.
 */
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/file.hpp"

namespace qeb::test {

TempDir::TempDir() {
  // A directory that did not exist before: creating it fails on any name
  // already taken, so a random name is tried until one is free.
  static std::random_device seed;
  std::mt19937_64 names(static_cast<std::uint64_t>(seed()) << 32 | seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Six bytes give twelve hex digits, and each attempt draws a new seed for them.
    std::filesystem::path candidate = base / ("qeb-test-" + toHex(randomBytes(6, names())));
    std::error_code error;
    // For a directory that exists already this returns false without setting an error, so the
    // result is tested and not `error`.
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                   error);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Directories made read-only by a test must not keep their contents.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  std::filesystem::remove_all(path_, ignored);
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reading goes on after the report: the first read fails at once and the result is empty.
  if (!in) ADD_FAILURE() << "cannot read " << path;
  // In blocks: a byte at a time is slow in unoptimised test builds.
  Bytes data;
  // A short last read fails, yet gcount() still tells its bytes: a file of 70000 bytes arrives as
  // 65536 and then 4464.
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) data.insert(data.end(), block, block + in.gcount());
  return data;
}

std::string readText(const std::filesystem::path& path) {
  Bytes data = readFile(path);
  return std::string(data.begin(), data.end());
}

void writeFile(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  writeFile(path, Bytes(text.begin(), text.end()));
}

bool fileExists(const std::filesystem::path& path) {
  std::error_code ignored;
  // symlink_status does not follow a link, so a link whose target is missing counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

bool directoryOpensAsFile(const std::filesystem::path& directory) {
  return File(directory.string(), OpenMode::read).isOpen();
}

Bytes randomBytes(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  Bytes data(count);
  // Keeps the low 8 bits of each draw. The standard fixes this engine's sequence, so a seed gives
  // the same bytes on every platform.
  for (auto& b : data) b = static_cast<std::uint8_t>(engine());
  return data;
}

Bytes cheapBytes(std::size_t count, std::uint8_t seed) {
  Bytes data(count);
  std::uint8_t value = seed;
  // Modulo 256 this step passes through all 256 values before it repeats; seed 0 gives 1, 6, 31,
  // 156.
  for (auto& b : data) b = value = static_cast<std::uint8_t>(value * 5 + 1);
  return data;
}

Bytes fromHex(const std::string& hex) {
  Bytes out;
  // The first digit of a pair waits here for the second; -1 means none waits. Skipped characters
  // leave it alone, so "1 2" gives 0x12, and a single digit left at the end is dropped.
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

}  // namespace qeb::test
