#include "platform/self.hpp"

#include <stdlib.h>
#include <windows.h>

#include <map>
#include <vector>

#include "platform/win32/wide.hpp"

namespace qeb {

std::string executablePath() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return detail::utf8Of(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

const char* environmentValue(const char* name) {
  // The caller may blank parts of the value in place: each name keeps its
  // own copy for the rest of the run.
  static std::map<std::string, std::string> values;
  const wchar_t* wide = ::_wgetenv(detail::wideOf(name).c_str());
  if (wide == nullptr) return nullptr;
  std::string& value = values[name];
  value = detail::utf8Of(wide);
  return value.c_str();
}

void overwriteEnvironmentValue(const char* name, const char* value) {
  // The C runtime's copy and the process's own block, which other programs
  // read; a value of the same length is written over the old one.
  const std::wstring wideName = detail::wideOf(name);
  const std::wstring wideValue = detail::wideOf(value);
  ::_wputenv_s(wideName.c_str(), wideValue.c_str());
  ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
}

void disableCoreDumps() {
  // No error box and no report with a dump of the memory when the process
  // faults; the fault handler of interrupt ends the process before the
  // system's reporting sees the fault.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

}  // namespace qeb
