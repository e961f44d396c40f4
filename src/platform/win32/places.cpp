#include "platform/places.hpp"

#include <windows.h>

#include "platform/self.hpp"
#include "platform/win32/wide.hpp"

namespace qeb {

std::string scratchDirectory() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH) return ".";
  return detail::utf8Of(std::wstring_view(path, length));
}

// Devices are names (NUL, CON, COM1), which a new file never opens as.
bool isSystemDirectory(const std::string&) { return false; }

std::vector<std::string> configurationPlaces() {
  std::vector<std::string> places;
  const char* appData = environmentValue("APPDATA");
  if (appData != nullptr && appData[0] != '\0') places.push_back(std::string(appData) + "\\qeb\\qeb.cfg");
  return places;
}

}  // namespace qeb
