/*
 * Sets a variable through setenv, replacing a value that already exists.
 */
#include "support/environment.hpp"

#include <stdlib.h>

namespace qeb::test {

void setEnvironment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

}  // namespace qeb::test
