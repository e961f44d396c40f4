/*
 * Compares byte for byte: "A" and "a" differ, as do "a/b" and "a//b".
 */
#include "platform/paths.hpp"

namespace qeb {

bool samePathText(std::string_view a, std::string_view b) { return a == b; }

}  // namespace qeb
