#pragma once
// IDEA written from its definition: multiplication as a product modulo
// 65537, inverses by exponentiation, the key expansion as a 128-bit
// register rotated bit by bit. The library's forms are compared with it.
#include <cstdint>

namespace qeb::test {

std::uint16_t referenceIdeaMul(std::uint16_t a, std::uint16_t b);
std::uint16_t referenceIdeaInverse(std::uint16_t x);
void referenceIdeaKeySchedule(int rounds, int direction, const std::uint8_t* key, std::uint16_t* schedule);
void referenceIdeaBlock(int rounds, std::uint8_t* block, const std::uint16_t* schedule);

}  // namespace qeb::test
