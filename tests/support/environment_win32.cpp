/*
 * Sets a variable through the C runtime, where an empty value removes it.
 */
#include "support/environment.hpp"

#include <stdlib.h>

namespace qeb::test {

void setEnvironment(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }

}  // namespace qeb::test
