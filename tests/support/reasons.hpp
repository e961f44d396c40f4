#pragma once
// The system's own words for the failures the tests provoke, as messages
// quote them: each system words them its own way.
#include <string>

namespace qeb::test {

std::string missingFileReason();  // a name not in an existing directory
std::string missingPathReason();  // a name whose directory does not exist
std::string directoryReason();    // a directory where a file is wanted

}  // namespace qeb::test
