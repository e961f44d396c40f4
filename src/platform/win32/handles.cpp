#include "platform/handles.hpp"

#include <windows.h>

namespace qeb {

namespace {

// The most handles one process may hold, as the kernel counts them.
constexpr std::int64_t kMostHandles = std::int64_t{1} << 24;

}  // namespace

std::optional<std::int64_t> handlesLeft() {
  DWORD count = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) return std::nullopt;
  const std::int64_t left = kMostHandles - static_cast<std::int64_t>(count);
  return left > 0 ? left : 0;
}

}  // namespace qeb
