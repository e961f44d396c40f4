#pragma once
// A container's header as a small table on standard output: two heading
// lines, its line, the separator again.
#include <cstdio>
#include <string_view>

#include "container/header.hpp"

namespace qeb {

inline constexpr char kHiddenName[] = "????????????";

void listLine(const ContainerHeader& header, std::string_view shownName, std::FILE* to = stdout);

}  // namespace qeb
