#include <cstdio>
#include <cstdlib>
#include <new>

#include "driver/run.hpp"
#include "platform/command_line.hpp"

namespace {

// Memory set aside at the start. Throwing std::bad_alloc needs memory of
// its own, and when the process is short of it from the start the library
// has none in store either: the exception could not be thrown and the
// run would abort. The first allocation that fails gives this back, so
// that the exception can be made and the run end with message 4.
constexpr std::size_t kReserveSize = std::size_t{64} * 1024;
void* reserve = nullptr;

void onNoMemory() {
  if (reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
  }
  throw std::bad_alloc();
}

}  // namespace

int main(int argc, char** argv) {
  reserve = std::malloc(kReserveSize);
  if (reserve == nullptr) {
    // Not even the reserve: nothing is done, nothing needs undoing.
    std::fputs("qeb: not enough memory; the run stops\n", stderr);
    return 4;
  }
  std::set_new_handler(onNoMemory);
  const int code = qeb::runWithCommandLine(argc, argv, qeb::runQeb);
  std::free(reserve);
  return code;
}
