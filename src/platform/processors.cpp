#include "platform/processors.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

#include <thread>

namespace qeb {

unsigned usableProcessors() {
#if defined(__linux__)
  // A process confined to some processors (taskset, a container's CPU set)
  // gains nothing from threads for the others.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace qeb
