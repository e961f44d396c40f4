/*
 * Gives each new-file test a temporary directory of its own, a handle on it to create files
 * through, a way to fill them, and a count that shows what was left behind.
 */
#pragma once
// The fixture of the new-file tests: a temporary directory held open, and
// helpers to fill and count.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/directory.hpp"
#include "platform/new_file.hpp"
#include "support/files.hpp"

namespace qeb::test {

inline std::size_t entries(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

inline void writeAll(NewFile& file, const std::string& text) {
  // A failure here returns only from this helper; the calling test runs on.
  ASSERT_EQ(
      file.file().write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
      text.size());
}

class NewFiles : public ::testing::TestWithParam<NewFileForm> {
 protected:
  // Holds the folder part of path; the last name is dropped and need not exist.
  Directory open(const std::string& path) {
    std::string name;
    Directory d = Directory::holding(path, name);
    EXPECT_TRUE(d.isOpen()) << path;
    return d;
  }
  TempDir dir;
};

inline std::string formName(const ::testing::TestParamInfo<NewFileForm>& info) {
  return info.param == NewFileForm::best ? "Unnamed" : "TemporaryName";
}

}  // namespace qeb::test
