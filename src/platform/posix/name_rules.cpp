/*
 * Hands the name back unchanged, byte for byte, as an owned string.
 */
#include "platform/name_rules.hpp"

namespace qeb {

std::string nameThisSystemHolds(std::string_view name) { return std::string(name); }

}  // namespace qeb
