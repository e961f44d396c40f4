#include "platform/console.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "platform/held_text.hpp"
#include "platform/win32/console_mode.hpp"
#include "platform/win32/wide.hpp"

namespace qeb {

namespace {

// One byte from a handle that is not a console: 1 read, 0 end, -1 error.
int readByte(HANDLE h, unsigned char& byte) {
  DWORD got = 0;
  if (!::ReadFile(h, &byte, 1, &got, nullptr)) return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return got == 1 ? 1 : 0;
}

// Keys that reach a program as 0 and their key number, which is the scan
// code the keyboard sends: cursor, editing and function keys.
bool isExtendedKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE: return true;
    default: return virtualKey >= VK_F1 && virtualKey <= VK_F12;
  }
}

// The code page of text that goes to a file or a pipe. With a console
// attached it is the console's, which dir, type and find read such text
// in; without one (or at 65001) it is UTF-8.
UINT redirectedCodePage() {
  static const UINT codePage = [] {
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    const bool attached = console != INVALID_HANDLE_VALUE && ::GetConsoleMode(console, &mode);
    if (console != INVALID_HANDLE_VALUE) ::CloseHandle(console);
    const UINT consoleCodePage = attached ? ::GetConsoleOutputCP() : 0;
    return consoleCodePage == 0 ? static_cast<UINT>(CP_UTF8) : consoleCodePage;
  }();
  return codePage;
}

// The text in a code page, a character it lacks as '?' (never a "best
// fit" look-alike, which would show another name); empty when the code
// page cannot be written to.
std::string inCodePage(UINT codePage, const std::wstring& wide) {
  const int size = static_cast<int>(wide.size());
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* missing = "?";
  int count = ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, missing, nullptr);
  if (count <= 0) {
    // Some code pages take neither flags nor a replacement of the caller's.
    flags = 0;
    missing = nullptr;
    count = ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, missing, nullptr);
  }
  if (count <= 0) return {};
  std::string bytes(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), count, missing, nullptr);
  return bytes;
}

}  // namespace

struct KeystrokeReader::State {
  HANDLE input = INVALID_HANDLE_VALUE;
  bool available = true;                 // false: no console, and standard input not to be read
  HANDLE output = INVALID_HANDLE_VALUE;  // the console's screen, for prompts
  bool ownsInput = false;
  bool console = false;
  DWORD savedMode = 0;
  bool afterReturn = false;   // a line feed right after a carriage return is no key
  wchar_t highSurrogate = 0;  // the first half of a character beyond the basic plane
  std::deque<int> pending;    // further codes of one key
};

KeystrokeReader::KeystrokeReader(KeySource source) : state_(std::make_unique<State>()) {
  State& s = *state_;
  // The console itself, even when standard input is redirected.
  HANDLE console = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (console != INVALID_HANDLE_VALUE && ::GetConsoleMode(console, &mode)) {
    s.input = console;
    s.ownsInput = true;
    s.savedMode = mode;
    // No echo and no line editing; Ctrl-C stays an interruption
    // (processed input is kept), whose handler restores the mode.
    DWORD raw = (mode | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
    detail::rememberConsoleMode(console, mode);
    if (::SetConsoleMode(console, raw)) {
      s.console = true;
      ::FlushConsoleInputBuffer(console);
      s.output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    } else {
      detail::forgetConsoleMode();
    }
  } else if (console != INVALID_HANDLE_VALUE) {
    ::CloseHandle(console);
  }
  if (!s.console) {
    if (s.ownsInput) ::CloseHandle(s.input);
    s.ownsInput = false;
    // Standard input, even when it is a console, is the run's data here.
    if (source == KeySource::terminalOnly) {
      s.input = INVALID_HANDLE_VALUE;
      s.available = false;
    } else {
      s.input = ::GetStdHandle(STD_INPUT_HANDLE);
    }
  }
}

bool KeystrokeReader::onTerminal() const { return state_->console; }

bool KeystrokeReader::available() const { return state_->available; }

KeystrokeReader::~KeystrokeReader() {
  State& s = *state_;
  if (s.console) {
    ::SetConsoleMode(s.input, s.savedMode);
    detail::forgetConsoleMode();
  }
  if (s.ownsInput) ::CloseHandle(s.input);
  if (s.output != INVALID_HANDLE_VALUE) ::CloseHandle(s.output);
}

void KeystrokeReader::show(std::string_view text) {
  State& s = *state_;
  if (!s.available) return;
  DWORD mode = 0;
  if (s.output == INVALID_HANDLE_VALUE || !::GetConsoleMode(s.output, &mode)) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    return;
  }
  std::fflush(stderr);
  const std::wstring wide = detail::wideOf(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 4096));
    if (!::WriteConsoleW(s.output, wide.data() + done, chunk, &written, nullptr) || written == 0) break;
    done += written;
  }
}

KeyCode KeystrokeReader::readKey() {
  State& s = *state_;
  if (!s.pending.empty()) {
    KeyCode key{InputStatus::ok, s.pending.front()};
    s.pending.pop_front();
    return key;
  }
  if (!s.available) return {InputStatus::ended, 0};
  if (!s.console) {
    for (;;) {
      unsigned char byte = 0;
      const int rc = readByte(s.input, byte);
      if (rc == 0) return {InputStatus::ended, 0};
      if (rc < 0) return {InputStatus::error, 0};
      const bool skip = byte == '\n' && s.afterReturn;
      s.afterReturn = byte == '\r';
      if (skip) continue;
      if (byte == '\n' || byte == '\r') return {InputStatus::ok, kKeyEnter};
      return {InputStatus::ok, byte};
    }
  }
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!::ReadConsoleInputW(s.input, &record, 1, &count)) return {InputStatus::error, 0};
    if (count == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const wchar_t c = key.uChar.UnicodeChar;
    if (c == 0) {
      if (!isExtendedKey(key.wVirtualKeyCode)) continue;  // Shift, Ctrl, Alt alone
      s.pending.push_back(key.wVirtualScanCode & 0xFF);
      return {InputStatus::ok, 0};
    }
    if (c == L'\r' || c == L'\n') return {InputStatus::ok, kKeyEnter};
    if (c < 0x80) return {InputStatus::ok, static_cast<int>(c)};
    // Any other character: its UTF-8 bytes, one code each.
    if (c >= 0xD800 && c <= 0xDBFF) {
      s.highSurrogate = c;
      continue;
    }
    std::wstring character;
    if (c >= 0xDC00 && c <= 0xDFFF && s.highSurrogate != 0) character.push_back(s.highSurrogate);
    s.highSurrogate = 0;
    character.push_back(c);
    const std::string bytes = detail::utf8Of(character);
    if (bytes.empty()) continue;
    for (std::size_t i = 1; i < bytes.size(); ++i) s.pending.push_back(static_cast<unsigned char>(bytes[i]));
    return {InputStatus::ok, static_cast<unsigned char>(bytes[0])};
  }
}

InputStatus readInputLine(std::string& line) {
  line.clear();
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(input, &mode)) {
    // Typed on the console: wide characters, the line end included.
    wchar_t buffer[512];
    std::wstring typed;
    for (;;) {
      DWORD got = 0;
      if (!::ReadConsoleW(input, buffer, 512, &got, nullptr)) return InputStatus::error;
      if (got == 0) return typed.empty() ? InputStatus::ended : InputStatus::ok;
      typed.append(buffer, got);
      if (typed.back() == L'\n') break;
    }
    while (!typed.empty() && (typed.back() == L'\n' || typed.back() == L'\r')) typed.pop_back();
    line = detail::utf8Of(typed);
    return InputStatus::ok;
  }
  for (;;) {
    unsigned char byte = 0;
    const int rc = readByte(input, byte);
    if (rc < 0) return InputStatus::error;
    if (rc == 0) return line.empty() ? InputStatus::ended : InputStatus::ok;
    if (byte == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return InputStatus::ok;
    }
    line.push_back(static_cast<char>(byte));
  }
}

void writeText(std::FILE* stream, std::string_view text) {
  if (heldHere(stream, text)) return;
  HANDLE handle = stream == stdout   ? ::GetStdHandle(STD_OUTPUT_HANDLE)
                  : stream == stderr ? ::GetStdHandle(STD_ERROR_HANDLE)
                                     : INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  const std::wstring wide = detail::wideOf(text);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode) ||
      (wide.empty() && !text.empty())) {
    const UINT codePage = redirectedCodePage();
    const std::string converted = codePage == CP_UTF8 || wide.empty() ? std::string() : inCodePage(codePage, wide);
    if (converted.empty()) std::fwrite(text.data(), 1, text.size(), stream);
    else std::fwrite(converted.data(), 1, converted.size(), stream);
    // Each line goes out as it is written, so that messages and the
    // listing keep their order in one file (2>&1).
    std::fflush(stream);
    return;
  }
  std::fflush(stream);  // what went out through the C library comes first
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    if (!::WriteConsoleW(handle, wide.data() + done, count, &written, nullptr) || written == 0) return;
    done += written;
  }
}

bool standardErrorIsTerminal() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace qeb
