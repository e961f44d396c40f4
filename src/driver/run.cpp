#include "driver/run.hpp"

namespace qeb {

int runQeb(int, char**) { return 0; }

}  // namespace qeb
