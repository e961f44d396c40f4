// Key, list and configuration files as a Windows user makes them: saved by
// Notepad (a UTF-8 byte-order mark, or UTF-16), held open by another
// program, or a device name; and a container with unknown header flags
// where there is no console to ask at.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/spawn_win32.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "-k=00112233445566778899AABBCCDDEEFF";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

struct ConfigKeyCase {
  const char* what;
  std::string key1;  // the bytes after Key1= in qeb.cfg
  bool notice;       // the file is named as not UTF-8
  int decryptExit;   // decrypting with key number 1 what -k"für café" encrypted
};

// Notepad's "ANSI" keeps für café in the code page's bytes, which never
// match the key typed or given on the command line (UTF-8): the file is
// named, and the run goes on as before.
TEST(NotepadFiles, AConfigurationThatIsNotUtf8IsNamed) {
  const std::vector<ConfigKeyCase> cases = {
      {"ANSI", "f\xFCr caf\xE9", true, 6},
      {"UTF-8", "f\xC3\xBCr caf\xC3\xA9", false, 0},
      {"UTF-8 with BOM", "f\xC3\xBCr caf\xC3\xA9", false, 0},
      {"ASCII", "fuer cafe", false, 6},
  };
  for (const ConfigKeyCase& c : cases) {
    ConfiguredQeb qeb;
    const std::string mark = std::string(c.what) == "UTF-8 with BOM" ? "\xEF\xBB\xBF" : "";
    writeText(qeb.config, mark + "[KEY]\r\nKey1=" + c.key1 + "\r\n");
    WindowsResult encrypted = qeb.run({"-e", "-m", "-kf\xC3\xBCr caf\xC3\xA9", "data.txt"});
    ASSERT_EQ(encrypted.exitCode, 0) << c.what << "\n" << encrypted.err;
    const std::string notice = qeb.config.string() +
                               ": is not UTF-8 text: a key in it with characters beyond ASCII "
                               "cannot match the same key typed at the console";
    EXPECT_EQ(contains(encrypted.err, notice), c.notice) << c.what << "\n" << encrypted.err;
    fs::remove(qeb.dir.path() / "data.txt");
    WindowsRun run;
    run.program = (qeb.dir.path() / "bin" / "qeb.exe").string();
    run.directory = qeb.dir.path().string();
    run.args = {"-d", "-m", "data.QEB"};
    run.input = "1\n";  // the key number
    WindowsResult decrypted = runQebWindows(run);
    EXPECT_EQ(decrypted.exitCode, c.decryptExit) << c.what << "\n" << decrypted.err;
    EXPECT_EQ(contains(decrypted.err, notice), c.notice) << c.what << "\n" << decrypted.err;
  }
}

TEST(NotepadFiles, ConfigurationHeldOpenByAnotherProgramIsAnError) {
  ConfiguredQeb qeb;
  writeText(qeb.config, "[OPTION]\r\nOpt0=-a7\r\n");
  // Open without sharing, as an editor that locks its file does.
  HANDLE held = ::CreateFileW(qeb.config.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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
  EXPECT_TRUE(contains(r.err, "data.QEB: carries header flags that qeb does not know, and there is no console"))
      << r.err;
  EXPECT_FALSE(fileExists(qeb.dir.path() / "DATA.TXT"));
}

}  // namespace
}  // namespace qeb::test
