/*
 * Computes a container's four check bytes, moves them in and out of the header record, and decides
 * what a comparison proves about the key. checkRecordFor passes a plan's settings to
 * checkRecordOf, which runs one block through the selected ciphers. putCheckRecord changes the
 * record in memory; rewriteCheckRecord carries it to the file.
 */
#include "container/check_record.hpp"

#include <span>

#include "cipher/bytes.hpp"
#include "cipher/cascade_keys.hpp"
#include "cipher/des.hpp"
#include "cipher/feal.hpp"
#include "cipher/idea.hpp"
#include "cipher/wipe.hpp"

namespace qeb {

CheckRecord checkRecordOf(const Key& key, int fealRounds, unsigned cipherMask, std::uint32_t crc,
                          std::uint32_t sizeField) {
  std::array<std::uint8_t, 8> block{};
  store32_le(block.data(), crc);
  store32_le(block.data() + 4, sizeField);
  // One block through the single-block forms: schedules of their own, in
  // encryption order also when decrypting, built for this block alone.
  const std::span<const std::uint8_t, 8> key8(key.data(), 8);
  // Each cipher works on the previous one's output, so this order is part of the record's value. A
  // round count that FEAL-N does not define skips its step.
  if ((cipherMask & kCipherFeal) != 0 && fealRoundsDefined(fealRounds)) {
    FealSchedule schedule{};
    fealKeySchedule(fealRounds, 0, key8, schedule);
    fealBlock(fealRounds, block, schedule);
    secureWipeObject(schedule);
  }
  if ((cipherMask & kCipherDes) != 0) {
    DesSchedule schedule;
    desKeySchedule(0, key8, schedule);
    desBlock(block, schedule);
    secureWipeObject(schedule);
  }
  if ((cipherMask & kCipherIdea) != 0) {
    IdeaSchedule schedule{};
    ideaKeySchedule(kIdeaRounds, 0, key, schedule);
    ideaBlock(kIdeaRounds, block, schedule);
    secureWipeObject(schedule);
  }
  CheckRecord record{block[0], block[1], block[2], block[3]};
  // hasCheckRecord reads four zeros as no record, so 00 00 00 00 becomes 01 00 00 00.
  if (record == CheckRecord{}) record[0] = 1;
  secureWipeObject(block);
  return record;
}

// The size comes from the header, not plan.fileSize: recordSizeAndTime updates the header alone
// and must run first.
CheckRecord checkRecordFor(const FilePlan& plan, const Key& key, std::uint32_t crc) {
  return checkRecordOf(key, plan.rounds, static_cast<unsigned>(plan.cipherMask), crc,
                       load32_le(plan.header.bytes.data() + header_field::fileSize));
}

bool hasCheckRecord(const ContainerHeader& header) { return storedCheckRecord(header) != CheckRecord{}; }

CheckRecord storedCheckRecord(const ContainerHeader& header) {
  const std::uint8_t* at = header.bytes.data() + header_field::checkRecord;
  return {at[0], at[1], at[2], at[3]};
}

void putCheckRecord(ContainerHeader& header, const CheckRecord& record) {
  std::uint8_t* at = header.bytes.data() + header_field::checkRecord;
  for (std::size_t i = 0; i < record.size(); ++i) at[i] = record[i];
}

bool wholeKeyVouched(const FilePlan& plan, RecordVerdict verdict) {
  if (!plan.container) return false;
  if (verdict == RecordVerdict::matched) return true;
  if (verdict == RecordVerdict::mismatch) return false;
  // Without a record, mask 3 (FEAL-N and DES) passes, as both take key bytes 0-7; mask 5 includes
  // IDEA and fails.
  return (static_cast<unsigned>(plan.cipherMask) & kCipherIdea) == 0;
}

}  // namespace qeb
