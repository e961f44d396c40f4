// The README's quick start as a user runs it, with the qeb just built in
// place of the release build: the round trip succeeds and leaves nothing
// behind, neither in the temporary directory nor beside the README.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBuildFirst = "tools/install-packages build && cmake --workflow --preset release && ";

// The round trip of the quick start: its first command after the build.
std::string quickStartRoundTrip(const std::string& readme) {
  const std::size_t at = readme.find(kBuildFirst);
  if (at == std::string::npos) return {};
  const std::size_t from = at + std::string(kBuildFirst).size();
  return readme.substr(from, readme.find('\n', from) - from);
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(QuickStart, RoundTripWorksAndLeavesNothingBehind) {
  const std::string readme = readText(fs::path(QEB_DOC_DIR).parent_path() / "README.md");
  std::string command = quickStartRoundTrip(readme);
  ASSERT_FALSE(command.empty()) << "no quick start found in the README";
  // A key file, never a phrase on the command line.
  EXPECT_EQ(command.find("-k'"), std::string::npos) << command;
  std::size_t uses = 0;
  for (std::size_t at = command.find("build/release/qeb"); at != std::string::npos;
       at = command.find("build/release/qeb", at)) {
    command.replace(at, std::string("build/release/qeb").size(), std::string("'") + QEB_BINARY + "'");
    ++uses;
  }
  ASSERT_EQ(uses, 2u) << command;

  TempDir tree, tmp;
  fs::copy_file(fs::path(QEB_DOC_DIR).parent_path() / "README.md", tree / "README.md");
  // Twice: a second run finds nothing of the first.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RunSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", command};
    spec.directory = tree.path().string();
    spec.environment = {{"TMPDIR", tmp.path().string()}};
    RunResult r = runQeb(spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "round trip ok\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(filesIn(tmp.path()), std::set<std::string>{});
    EXPECT_EQ(filesIn(tree.path()), std::set<std::string>{"README.md"});
  }
}

}  // namespace
}  // namespace qeb::test
