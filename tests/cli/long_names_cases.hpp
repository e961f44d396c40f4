#pragma once
// Long names given back through the container's own name, as every system
// does it: a table of names run through the built qeb both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace qeb::test {

struct LongNameCase {
  std::string plain;     // the file encrypted
  std::string stored;    // the name its container stores
  std::string restored;  // the name decryption gives back
};

// Names that every system's files can carry.
inline const std::vector<LongNameCase> kLongNameCases = {
    {"report.txt", "REPORT.TXT", "report.txt"},
    {"archive.tar.gz", "ARCHIVE..GZ", "archive.tar.gz"},
    {"quarterly-report-2026.final.txt", "QUARTERL.TXT", "quarterly-report-2026.final.txt"},
    {"my report.txt", "MY REPOR.TXT", "my report.txt"},
    {"notes.markdown", "NOTES.MAR", "notes.mar"},  // the extension is the stored one
    {"Makefile", "MAKEFILE", "Makefile"},
    {"Annecy_été.txt", "ANNECY_.TXT", "Annecy_été.txt"},
    // No lower-case letter in the base name: the extension as stored.
    {"README.md", "README.MD", "README.MD"},
    {"報告書.docx", "報告.DOC", "報告書.DOC"},
};

inline std::filesystem::path utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

inline std::set<std::string> namesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(utf8Name(entry.path()));
  return names;
}

// The name a container stores in the clear.
inline std::string storedNameIn(const std::filesystem::path& container) {
  constexpr std::size_t kNameLength = 25, kName = 26;
  const Bytes data = readFile(container);
  if (data.size() < kName) return {};
  return std::string(data.begin() + kName, data.begin() + kName + data.at(kNameLength));
}

struct QebOutcome {
  int exitCode;
  std::string err;
};

// Each plain file of the cases is encrypted in src/ (its name hidden or
// not) and its container decrypted into out/, named by `outWord` (-o and
// the directory, as the system writes it): out/ then holds the restored
// names, each with its own file's text. `qeb(directory, words)` runs the
// built qeb.
template <class Qeb>
void expectLongNamesBothWays(std::span<const LongNameCase> cases, const std::string& outWord, Qeb qeb) {
  namespace fs = std::filesystem;
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden names" : "names in the clear");
    TempDir dir;
    fs::create_directory(dir.path() / "src");
    fs::create_directory(dir.path() / "out");
    std::vector<std::string> encrypt = {"-e", "-m", "-kpass", hidden ? "-f" : "-f-", "--"};
    std::vector<std::string> decrypt = {"-d", "-m", "-kpass", outWord, "--"};
    std::set<std::string> restored;
    for (const LongNameCase& c : cases) {
      writeText(dir.path() / "src" / utf8Path(c.plain), "text of " + c.plain);
      encrypt.push_back("src/" + c.plain);
      decrypt.push_back("src/" + utf8Name(utf8Path(c.plain).replace_extension(".QEB")));
      restored.insert(c.restored);
    }
    const QebOutcome encrypted = qeb(dir, encrypt);
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    if (!hidden) {
      for (const LongNameCase& c : cases)
        EXPECT_EQ(storedNameIn(dir.path() / "src" / utf8Path(c.plain).replace_extension(".QEB")), c.stored) << c.plain;
    }
    const QebOutcome decrypted = qeb(dir, decrypt);
    EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err;
    EXPECT_EQ(decrypted.err, "");
    EXPECT_EQ(namesIn(dir.path() / "out"), restored);
    for (const LongNameCase& c : cases)
      EXPECT_EQ(readText(dir.path() / "out" / utf8Path(c.restored)), "text of " + c.plain) << c.restored;
  }
}

// A container under another name than the one it was written as gives
// back its stored name, as does one whose name was never the file's.
template <class Qeb>
void expectRenamedContainersGiveTheStoredName(Qeb qeb) {
  namespace fs = std::filesystem;
  TempDir dir;
  writeText(dir.path() / "report.txt", "report");
  writeText(dir.path() / "notes.txt", "notes");
  ASSERT_EQ(qeb(dir, {"-e", "-m", "-s", "-kpass", "report.txt", "notes.txt"}).exitCode, 0);
  fs::rename(dir.path() / "report.QEB", dir.path() / "renamed.QEB");
  fs::create_directory(dir.path() / "archive");
  fs::rename(dir.path() / "notes.QEB", dir.path() / "archive" / "notes.QEB");
  const QebOutcome decrypted = qeb(dir, {"-d", "-m", "-kpass", "renamed.QEB", "archive/notes.QEB"});
  EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err;
  // The container's directory plays no part: the current directory takes
  // the restored file.
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"REPORT.TXT", "archive", "notes.txt", "renamed.QEB"}));
  EXPECT_EQ(readText(dir.path() / "REPORT.TXT"), "report");
  EXPECT_EQ(readText(dir.path() / "notes.txt"), "notes");
}

}  // namespace qeb::test
