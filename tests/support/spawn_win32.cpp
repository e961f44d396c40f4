/*
 * Starts a program with a command line, environment block and three pipes of its own, and returns
 * its output and exit code. Two threads drain the outputs while the caller's thread writes the
 * input and then waits, sending Ctrl-Break or ending the process on the way if asked. The child's
 * pipe ends are closed here right after the start, because the readers finish only when no writer
 * is left.
 */
#include "support/spawn_win32.hpp"

#include <windows.h>

#include <filesystem>
#include <thread>

namespace qeb::test {

namespace {

std::wstring wide(const std::string& text) {
  // The conversion call fails for a length of zero, so empty text is answered first.
  if (text.empty()) return {};
  // The first call only measures. With the length given, no terminator is counted, so n is the
  // exact size of the result.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Everything the handle delivers until its writer closes it.
void drain(HANDLE from, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

// Only the entry is put in capitals, so `name` must be given in them. "Tz=UTC" matches L"TZ";
// "TZDIR=x" does not, as "D" stands where "=" must.
bool startsWithName(const wchar_t* entry, const wchar_t* name) {
  for (; *name != L'\0'; ++entry, ++name)
    if (::towupper(*entry) != *name) return false;
  return *entry == L'=';
}

// The inherited environment without QEB, TZ and APPDATA, the additions
// after it. APPDATA leads nowhere unless given: no configuration file of
// the user running the tests.
std::wstring environmentBlock(const WindowsRun& run) {
  std::wstring block;
  wchar_t* all = ::GetEnvironmentStringsW();
  // The entries lie one behind another, each with its own zero; an empty one ends the list.
  for (const wchar_t* p = all; *p != L'\0'; p += ::wcslen(p) + 1) {
    if (startsWithName(p, L"QEB") || startsWithName(p, L"TZ") || startsWithName(p, L"APPDATA")) continue;
    block += p;
    block.push_back(L'\0');
  }
  ::FreeEnvironmentStringsW(all);
  bool appData = false;
  for (const auto& [name, value] : run.environment) {
    block += wide(name + "=" + value);
    block.push_back(L'\0');
    appData = appData || name == "APPDATA";
  }
  if (!appData) {
    block += L"APPDATA=C:\\nonexistent\\qeb-test-config";
    block.push_back(L'\0');
  }
  // A block ends with a second zero directly after the zero of its last entry.
  block.push_back(L'\0');
  return block;
}

// Owns both ends. close() sets the handle to null, so an end closed early is not closed again by
// the destructor.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // The end the child gets is inherited, ours is not.
  bool open(bool childReads) {
    // Both ends start out inheritable and ours is then taken back: a child that held the write end
    // of its own input would not see that input end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!::CreatePipe(&read, &write, &inherit, 0)) return false;
    ::SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    return true;
  }
  static void close(HANDLE& h) {
    if (h != nullptr) ::CloseHandle(h);
    h = nullptr;
  }
  ~Pipe() {
    close(read);
    close(write);
  }
};

}  // namespace

std::string builtQebPath() {
  wchar_t self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Goes up two levels from the test program: C:\build\tests\t.exe leads to C:\build\qeb.exe.
  const std::wstring program =
      (std::filesystem::path(std::wstring(self, n)).parent_path().parent_path() / L"qeb.exe").wstring();
  const int size = static_cast<int>(program.size());
  int count = ::WideCharToMultiByte(CP_UTF8, 0, program.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, program.data(), size, utf8.data(), count, nullptr, nullptr);
  return utf8;
}

// Quotes a word so that the Microsoft C runtime splits it back into the same argument. Backslashes
// are special there only before a quote, so they are counted first and written once the next
// character is known: a\"b becomes "a\\\"b".
std::string quotedWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, '\\');
  quoted.push_back('"');
  return quoted;
}

WindowsResult runQebWindows(const WindowsRun& run) {
  WindowsResult result;
  const std::string program = run.program.empty() ? builtQebPath() : run.program;
  std::string line = quotedWord(program);
  for (const std::string& arg : run.args) line += " " + quotedWord(arg);
  // CreateProcessW may write into the command line, so it gets a string of its own that can be
  // changed.
  std::wstring commandLine = wide(line);
  std::wstring environment = environmentBlock(run);

  // Ctrl-Break travels through a console: one is made when the test has none.
  if (run.breakAfterMs > 0) {
    DWORD mode = 0;
    if (!::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode)) ::AllocConsole();
  }
  Pipe in, out, err;
  if (!in.open(true) || !out.open(false) || !err.open(false)) return result;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read;
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  PROCESS_INFORMATION process{};
  const std::wstring directory = wide(run.directory);
  if (!::CreateProcessW(
          nullptr, commandLine.data(), nullptr, nullptr, TRUE,
          CREATE_UNICODE_ENVIRONMENT | (run.breakAfterMs > 0 ? CREATE_NEW_PROCESS_GROUP : DETACHED_PROCESS),
          environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &process))
    return result;
  ::CloseHandle(process.hThread);
  // Only the child holds these ends now: its end of output ends our reads.
  Pipe::close(in.read);
  Pipe::close(out.write);
  Pipe::close(err.write);

  // The readers start before any input is written: a child blocked on a full output pipe would
  // stop reading, and the write below would not return.
  std::thread outReader(drain, out.read, std::ref(result.out));
  std::thread errReader(drain, err.read, std::ref(result.err));
  if (run.input) {
    DWORD put = 0;
    ::WriteFile(in.write, run.input->data(), static_cast<DWORD>(run.input->size()), &put, nullptr);
  }
  // Closing our end gives the child its end of input, also when there was none to write.
  Pipe::close(in.write);
  // The child leads a new process group whose id is its process id, so the event goes to that
  // group and not to the test. A child that ends within the wait gets none.
  if (run.breakAfterMs > 0 &&
      ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(run.breakAfterMs)) == WAIT_TIMEOUT)
    result.breakSent = ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId) != 0;
  // The waits follow one another: with 200 ms for the break and 500 ms here, the process is ended
  // about 700 ms after the start.
  if (run.terminateAfterMs > 0 &&
      ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(run.terminateAfterMs)) == WAIT_TIMEOUT)
    result.terminated = ::TerminateProcess(process.hProcess, kTerminatedExitCode) != 0;
  // A process that overruns is ended, so that its pipe ends close and the readers can finish;
  // exitCode then keeps its initial value.
  if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(run.timeoutMs)) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 99);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  } else {
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
  }
  // The threads append to strings inside `result`, so both must be done before it is returned.
  outReader.join();
  errReader.join();
  ::CloseHandle(process.hProcess);
  return result;
}

}  // namespace qeb::test
