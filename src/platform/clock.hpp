#pragma once
// Calendar time and its local form. The local zone comes from TZ; without
// TZ it is the system's zone.
#include <cstdint>

namespace qeb {

std::int64_t calendarSeconds();

struct LocalTime {
  int yearsSince1900 = 0;
  int month = 1;  // 1-12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime localTimeOf(std::int64_t seconds);

}  // namespace qeb
