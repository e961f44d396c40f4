#include "platform/clock.hpp"

#include <time.h>

#include "platform/local_time_parts.hpp"

namespace qeb {

namespace {

// TZ when it is set, else the system's own zone, as every program here.
void settleTimeZone() {
  static const bool settled = [] {
    ::tzset();
    return true;
  }();
  (void)settled;
}

}  // namespace

std::int64_t calendarSeconds() { return static_cast<std::int64_t>(::time(nullptr)); }

LocalTime localTimeOf(std::int64_t seconds) {
  settleTimeZone();
  time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  if (::localtime_r(&t, &parts) == nullptr) return LocalTime{};
  return detail::localTimeOfParts(parts);
}

}  // namespace qeb
