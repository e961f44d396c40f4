#pragma once
// The check record, in the header's four bytes at file offset 21: the
// first four bytes of one block enciphered by the container's own cascade
// (its ciphers, FEAL-N round count and key, in encryption order, without
// chaining); the block holds the CRC-32 of the plain data and the plain
// size as the header records it, four bytes each, little-endian. It
// vouches for what the key check cannot: key bytes 8-15, which IDEA takes,
// and the data itself. Containers made before it carry zeros there, which
// is read as no record.
#include <array>
#include <cstdint>

#include "container/file_plan.hpp"
#include "container/header.hpp"
#include "container/run_key.hpp"

namespace qeb {

using CheckRecord = std::array<std::uint8_t, 4>;

// The record of plain data whose CRC-32 is `crc` and whose size field holds
// `sizeField`, under the cascade of `cipherMask` (its low three bits) and
// `fealRounds`. Never all zero: a record that would be is written with its
// first byte 1.
CheckRecord checkRecordOf(const Key& key, int fealRounds, unsigned cipherMask, std::uint32_t crc,
                          std::uint32_t sizeField);
// The same for the file of the plan, with the size its header records.
CheckRecord checkRecordFor(const FilePlan& plan, const Key& key, std::uint32_t crc);

// Whether the header carries a record at all.
bool hasCheckRecord(const ContainerHeader& header);
CheckRecord storedCheckRecord(const ContainerHeader& header);
void putCheckRecord(ContainerHeader& header, const CheckRecord& record);

// What decrypting can tell of a file's whole key and data.
enum class RecordVerdict {
  none,      // no record: a container from before it, or a headerless file
  matched,   // the record of what was deciphered is the one stored
  mismatch,  // it is not: a key wrong after its 8th character, or damage
};

// Whether the source may go once the file is decrypted: only where
// something vouched for the whole key, a record that matched or, without
// one, a key check that covers every key byte the cascade takes (no IDEA).
// A headerless file has nothing that vouches.
bool wholeKeyVouched(const FilePlan& plan, RecordVerdict verdict);

}  // namespace qeb
