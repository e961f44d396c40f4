#pragma once
// Test helpers for files: a temporary directory removed with its contents,
// whole-file reads and writes, deterministic random bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qeb::test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

Bytes readFile(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& data);
void writeText(const std::filesystem::path& path, const std::string& text);
bool fileExists(const std::filesystem::path& path);

// A symbolic link, where the system lets this process make one (Windows
// asks for a privilege, Wine has none); false when it cannot, and a test
// about links is skipped with this reason.
bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link);
// Whether a directory opens like a file for reading (POSIX: yes, and
// reading it fails; Windows: it does not open). Tests of a read that fails
// after a good open use a directory, and are skipped where none opens.
bool directoryOpensAsFile(const std::filesystem::path& directory);
inline constexpr const char* kNoDirectoryOpens = "a directory does not open as a file here";
inline constexpr const char* kNoSymlinks = "this system makes no symbolic links for this process";

// Reproducible pseudo-random bytes for a given seed.
Bytes randomBytes(std::size_t count, std::uint64_t seed);

// Large contents made cheaply, for where what they hold does not matter.
Bytes cheapBytes(std::size_t count, std::uint8_t seed);

// Hexadecimal text ("0123 45", spaces ignored) to bytes, and back.
Bytes fromHex(const std::string& hex);
std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const Bytes& data) { return toHex(data.data(), data.size()); }

}  // namespace qeb::test
