#pragma once
// Text between the program's bytes and the wide characters of the Windows
// API. Names the program makes are UTF-8; a name that is not valid UTF-8
// (an old container's Shift-JIS name, for one) is taken in the system's
// ANSI code page instead, so that it still leads to a file.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qeb::detail {

std::wstring wideOf(std::string_view text);

// A path for the file functions: as given, or, when its full form is too
// long for the old limit of 260 characters, that full form with the prefix
// that lifts the limit ("\\?\" and the full path).
std::wstring widePathOf(std::string_view path);
std::string utf8Of(std::wstring_view text);

// Seconds since 1970-01-01 00:00:00 UTC and the file time of the same instant.
std::int64_t secondsOfFileTime(const FILETIME& time);
FILETIME fileTimeOfSeconds(std::int64_t seconds);

}  // namespace qeb::detail
