#pragma once
// Setting an environment variable of the test process itself.
#include <string>

namespace qeb::test {

void setEnvironment(const std::string& name, const std::string& value);

}  // namespace qeb::test
