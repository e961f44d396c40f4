/*
 * Computes a four-byte check record from the plain bytes and a size field, and reads the one a
 * container holds. The CRC and the size fill one eight-byte block, which the selected ciphers
 * transform in place one after another; the first half of the result is the record.
 */
#include "support/check_record.hpp"

#include "cipher/reference_des.hpp"
#include "cipher/reference_feal.hpp"
#include "cipher/reference_idea.hpp"

namespace qeb::test {

std::uint32_t bitwiseCrc32(const Bytes& data) {
  std::uint32_t r = 0xFFFFFFFF;
  for (std::uint8_t byte : data) {
    r ^= byte;
    // Takes bits from the low end, so the polynomial stands in its bit-reversed form.
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) != 0 ? (r >> 1) ^ 0xEDB88320 : r >> 1;
  }
  return ~r;
}

std::array<std::uint8_t, 4> expectedCheckRecord(const Key16& key, unsigned mask, int rounds, const Bytes& plain,
                                                std::uint32_t sizeField) {
  const std::uint32_t crc = bitwiseCrc32(plain);
  std::uint8_t block[8];
  for (int i = 0; i < 4; ++i) {
    // Low byte first: a CRC of 0x11223344 is laid down as 44 33 22 11.
    block[i] = static_cast<std::uint8_t>(crc >> (8 * i));
    block[4 + i] = static_cast<std::uint8_t>(sizeField >> (8 * i));
  }
  if ((mask & 1) != 0) {
    std::uint8_t schedule[2 * 72 + 16];
    referenceFealKeySchedule(rounds, 0, key.data(), schedule);
    referenceFealBlock(rounds, block, schedule);
  }
  if ((mask & 2) != 0) {
    DesSchedule schedule;
    referenceDesKeySchedule(0, key.data(), schedule);
    referenceDesBlock(block, schedule);
  }
  if ((mask & 4) != 0) {
    std::uint16_t schedule[52];
    referenceIdeaKeySchedule(8, 0, key.data(), schedule);
    referenceIdeaBlock(8, block, schedule);
  }
  std::array<std::uint8_t, 4> record{block[0], block[1], block[2], block[3]};
  if (record == std::array<std::uint8_t, 4>{}) record[0] = 1;
  return record;
}

std::array<std::uint8_t, 4> recordOf(const Bytes& container) {
  std::array<std::uint8_t, 4> record{};
  // Bytes beyond the end stay zero: a container of 23 bytes fills record[0] and record[1] only.
  for (std::size_t i = 0; i < 4 && 21 + i < container.size(); ++i) record[i] = container[21 + i];
  return record;
}

}  // namespace qeb::test
