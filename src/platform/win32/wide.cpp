#include "platform/win32/wide.hpp"

#include <cstdint>

namespace qeb::detail {

namespace {

// 100-nanosecond steps between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::wstring convert(UINT codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  int count = ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (count <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), count);
  return wide;
}

// The ANSI code page of the system's locale. The program's manifest makes
// its own active code page UTF-8, so CP_ACP no longer names the code page
// that old names were written in.
UINT systemAnsiCodePage() {
  static const UINT codePage = [] {
    DWORD number = 0;
    if (::GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                          reinterpret_cast<wchar_t*>(&number), sizeof number / sizeof(wchar_t)) == 0 ||
        number == 0)
      return static_cast<UINT>(CP_ACP);
    return static_cast<UINT>(number);
  }();
  return codePage;
}

}  // namespace

std::wstring wideOf(std::string_view text) {
  std::wstring wide = convert(CP_UTF8, MB_ERR_INVALID_CHARS, text);
  if (wide.empty() && !text.empty()) wide = convert(systemAnsiCodePage(), 0, text);
  return wide;
}

std::wstring widePathOf(std::string_view path) {
  // Room for the 8.3 name a directory may still need within the limit.
  constexpr std::size_t kShortEnough = MAX_PATH - 12;
  std::wstring wide = wideOf(path);
  // Paths with the prefix, devices and network paths are taken as given.
  if (wide.rfind(L"\\\\", 0) == 0) return wide;
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(size);
  if (full.size() < kShortEnough) return wide;
  return L"\\\\?\\" + full;
}

std::string utf8Of(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  int count = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string bytes(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), count, nullptr, nullptr);
  return bytes;
}

std::int64_t secondsOfFileTime(const FILETIME& time) {
  const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                       time.dwLowDateTime);
  const std::int64_t since1970 = ticks - kEpochDifference;
  // Whole seconds, rounded down also before 1970.
  return since1970 >= 0 ? since1970 / kTicksPerSecond : -((-since1970 + kTicksPerSecond - 1) / kTicksPerSecond);
}

FILETIME fileTimeOfSeconds(std::int64_t seconds) {
  const auto ticks = static_cast<std::uint64_t>(seconds * kTicksPerSecond + kEpochDifference);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

}  // namespace qeb::detail
