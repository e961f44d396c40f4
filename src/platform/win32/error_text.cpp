#include "platform/error_text.hpp"

#include <windows.h>

#include "platform/win32/detail.hpp"
#include "platform/win32/wide.hpp"

// Error numbers here are the system's own (GetLastError), as File reports
// them; the texts come in the user's language, without the final period.
namespace qeb {

std::string errorText(int code) {
  switch (static_cast<DWORD>(code)) {
    case detail::kErrorIsFolder: return "Is a folder";
    case detail::kErrorDeviceName: return "Is a device name, not a file";
    case detail::kErrorNoMatch: return "No file matches it";
    default: break;
  }
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(code);
  return detail::utf8Of(message);
}

std::string isDirectoryText() { return errorText(static_cast<int>(detail::kErrorIsFolder)); }

bool meansNoSuchFile(int code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// 32,767 UTF-16 units for a long path; none takes more than three bytes
// of UTF-8.
std::size_t longestPathBytes() { return 32767 * 3; }

}  // namespace qeb
