#pragma once
// The C library's broken-down time as LocalTime, for each system's clock.
#include <ctime>

#include "platform/clock.hpp"

namespace qeb::detail {

inline LocalTime localTimeOfParts(const std::tm& parts) {
  LocalTime local;
  local.yearsSince1900 = parts.tm_year;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  return local;
}

}  // namespace qeb::detail
