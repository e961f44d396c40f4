/*
 * Each function expands the key into its own local schedule, runs FEAL on a zeroed block, and
 * wipes both before returning, so calls share no state.
 */
#include "container/keycheck.hpp"

#include "cipher/feal.hpp"
#include "cipher/wipe.hpp"

namespace qeb {

namespace {

void checkSchedule(const Key& key, FealSchedule& schedule) {
  fealKeySchedule(kCheckRounds, 0, std::span<const std::uint8_t, 8>(key.data(), 8), schedule);
}

}  // namespace

void makeKeyCheck(const Key& key, std::array<std::uint8_t, 2>& keyCheck) {
  FealSchedule schedule;
  checkSchedule(key, schedule);
  std::array<std::uint8_t, 8> block{};
  fealBlock(kCheckRounds, block, schedule);
  keyCheck = {block[0], block[1]};
  secureWipeObject(schedule);
  secureWipeObject(block);
}

std::string cryptName(const Key& key, std::string_view name) {
  FealSchedule schedule;
  checkSchedule(key, schedule);
  std::array<std::uint8_t, 8> feedback{};
  std::string out(name.size(), '\0');
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The whole block is fed back but only its first byte masks a character, one cipher call per
    // byte. The name never enters the feedback, so a second pass restores it.
    fealBlock(kCheckRounds, feedback, schedule);
    out[i] = static_cast<char>(static_cast<std::uint8_t>(name[i]) ^ feedback[0]);
  }
  secureWipeObject(schedule);
  secureWipeObject(feedback);
  return out;
}

}  // namespace qeb
