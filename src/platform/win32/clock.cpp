#include "platform/clock.hpp"

#include <stdlib.h>
#include <time.h>

#include "platform/local_time_parts.hpp"

namespace qeb {

namespace {

// TZ when it is set (the C runtime reads it in the same "JST-9" form as
// other systems), else the system's own zone.
void settleTimeZone() {
  static const bool settled = [] {
    ::_tzset();
    return true;
  }();
  (void)settled;
}

}  // namespace

std::int64_t calendarSeconds() { return static_cast<std::int64_t>(::_time64(nullptr)); }

LocalTime localTimeOf(std::int64_t seconds) {
  settleTimeZone();
  const __time64_t t = seconds;
  struct tm parts {};
  if (::_localtime64_s(&parts, &t) != 0) return LocalTime{};
  return detail::localTimeOfParts(parts);
}

}  // namespace qeb
