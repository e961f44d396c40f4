// Key, list and configuration files as a Windows user makes them: saved by
// Notepad (a UTF-8 byte-order mark, or UTF-16), held open by another
// program, or a device name; and a container with unknown header flags
// where there is no console to ask at.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.hpp"
#include "support/spawn_win32.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-k=00112233445566778899AABBCCDDEEFF";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A copy of qeb.exe in a folder of its own, its configuration beside it.
struct ConfiguredQeb {
  ConfiguredQeb() {
    fs::create_directory(dir.path() / "bin");
    fs::copy_file(builtQebPath(), dir.path() / "bin" / "qeb.exe");
    writeText(dir.path() / "data.txt", "configured");
  }
  WindowsResult run(std::vector<std::string> args) const {
    WindowsRun run;
    run.program = (dir.path() / "bin" / "qeb.exe").string();
    run.directory = dir.path().string();
    run.args = std::move(args);
    run.timeoutMs = 30000;
    return runQebWindows(run);
  }
  TempDir dir;
  fs::path config = dir.path() / "bin" / "qeb.cfg";
};

TEST(NotepadFiles, ByteOrderMarkIsSkippedAndUtf16Refused) {
  ConfiguredQeb marked;
  writeText(marked.config, "\xEF\xBB\xBF[OPTION]\r\nOpt0=-a7\r\n");
  WindowsResult r = marked.run({"-e", "-m", kKey, "data.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(marked.dir.path() / "data.QEB").at(8), 7) << "the option line applies";

  ConfiguredQeb wide;
  Bytes utf16{0xFF, 0xFE};
  for (char c : std::string("[OPTION]\r\nOpt0=-a7\r\n")) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), 0});
  writeFile(wide.config, utf16);
  r = wide.run({"-e", "-m", kKey, "data.txt"});
  EXPECT_EQ(r.exitCode, 10) << r.err;
  EXPECT_TRUE(contains(r.err, "qeb.cfg: could not be read (written in UTF-16")) << r.err;
  EXPECT_FALSE(fileExists(wide.dir.path() / "data.QEB"));

  // A list file the same: named, passed over, none of its names taken.
  ConfiguredQeb plain;
  writeFile(plain.dir.path() / "names.txt", Bytes{0xFF, 0xFE, 'd', 0, 'a', 0, 't', 0, 'a', 0});
  r = plain.run({"-e", "-m", kKey, "@names.txt"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "names.txt: cannot be read (written in UTF-16")) << r.err;
}

TEST(NotepadFiles, ConfigurationHeldOpenByAnotherProgramIsAnError) {
  ConfiguredQeb qeb;
  writeText(qeb.config, "[OPTION]\r\nOpt0=-a7\r\n");
  // Open without sharing, as an editor that locks its file does.
  HANDLE held = ::CreateFileW(qeb.config.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WindowsResult r = qeb.run({"-e", "-m", kKey, "data.txt"});
  ::CloseHandle(held);
  EXPECT_EQ(r.exitCode, 10) << r.err;
  EXPECT_TRUE(contains(r.err, "qeb.cfg: could not be read (")) << r.err;
  EXPECT_FALSE(fileExists(qeb.dir.path() / "data.QEB"));
}

// NUL is read to its end as any key file is: an empty key file, refused for
// encrypting, sixteen zero bytes for decrypting.
TEST(DeviceKeyFile, NulIsAnEmptyKeyFile) {
  ConfiguredQeb qeb;
  WindowsResult r = qeb.run({"-e", "-m", "-s", "-k#NUL", "data.txt"});
  EXPECT_EQ(r.exitCode, 7) << r.err;
  EXPECT_TRUE(contains(r.err, "the key file is empty")) << r.err;
  EXPECT_FALSE(fileExists(qeb.dir.path() / "data.QEB"));
  EXPECT_EQ(readText(qeb.dir.path() / "data.txt"), "configured");

  ASSERT_EQ(qeb.run({"-e", "-m", "-k=" + std::string(32, '0'), "data.txt"}).exitCode, 0);
  fs::remove(qeb.dir.path() / "data.txt");
  r = qeb.run({"-d", "-m", "-k#NUL", "data.QEB"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(qeb.dir.path() / "data.txt"), "configured");
}

TEST(UnknownFlags, WithoutAConsoleTheFileIsPassedOver) {
  ConfiguredQeb qeb;
  ASSERT_EQ(qeb.run({"-e", "-m", kKey, "data.txt"}).exitCode, 0);
  Bytes container = readFile(qeb.dir.path() / "data.QEB");
  container[5] = 0x15;
  writeFile(qeb.dir.path() / "data.QEB", container);
  fs::remove(qeb.dir.path() / "data.txt");
  WindowsRun run;
  run.directory = qeb.dir.path().string();
  run.args = {"-d", "-m", kKey, "data.QEB"};
  run.input.emplace(1, 'y');
  WindowsResult r = runQebWindows(run);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "data.QEB: carries header flags that qeb does not know, and there is no terminal"))
      << r.err;
  EXPECT_FALSE(fileExists(qeb.dir.path() / "DATA.TXT"));
}

}  // namespace
}  // namespace qeb::test
