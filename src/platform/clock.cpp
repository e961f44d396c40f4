#include "platform/clock.hpp"

#include <time.h>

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
  LocalTime local;
  if (::localtime_r(&t, &parts) == nullptr) return local;
  local.yearsSince1900 = parts.tm_year;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  return local;
}

}  // namespace qeb
