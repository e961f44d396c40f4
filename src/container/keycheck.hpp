#pragma once
// Two uses of FEAL-64 under key bytes 0-7, both starting from the zero
// block: the 2-byte key check value recorded in every header, and the
// output-feedback keystream that hides a stored name (the same operation
// hides and reveals it).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "container/key.hpp"

namespace qeb {

inline constexpr int kCheckRounds = 64;

void makeKeyCheck(const Key& key, std::array<std::uint8_t, 2>& keyCheck);

// Returns as many bytes as `name` holds; any byte value may occur.
std::string cryptName(const Key& key, std::string_view name);

}  // namespace qeb
