#include "platform/name_rules.hpp"

#include <cstring>

#include "platform/win32/detail.hpp"
#include "platform/win32/wide.hpp"

namespace qeb {

std::string nameThisSystemHolds(std::string_view name) {
  std::string held(name);
  for (char& c : held)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr) c = '_';
  while (!held.empty() && (held.back() == ' ' || held.back() == '.')) held.pop_back();
  // The same test that keeps such names from being opened as files: with
  // no ':' left, only a device name meets it.
  if (!held.empty() && detail::isDeviceOrStreamName(detail::wideOf(held))) held.insert(held.begin(), '_');
  return held;
}

}  // namespace qeb
