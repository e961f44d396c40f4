/*
 * Makes pad bytes by running FEAL repeatedly over one block that starts as zeros, under a key made
 * afresh in each call.
 */
#include <array>

#include "cipher/bytes.hpp"
#include "cipher/feal.hpp"
#include "cipher/wipe.hpp"
#include "fileops/pass.hpp"
#include "platform/clock.hpp"

namespace qeb {

void fillPadBytes(std::uint8_t* destination, std::size_t count) {
  constexpr int kPadRounds = 32;
  std::array<std::uint8_t, 8> key;
  store32_le(key.data(), static_cast<std::uint32_t>(calendarSeconds()));
  store32_le(key.data() + 4, static_cast<std::uint32_t>(calendarSeconds()));
  FealSchedule schedule;
  fealKeySchedule(kPadRounds, 0, key, schedule);
  std::array<std::uint8_t, 8> state{};
  for (std::size_t i = 0; i < count; ++i) {
    // The block is enciphered in place, so each byte depends on the previous result; eight bytes
    // take eight runs.
    fealBlock(kPadRounds, state, schedule);
    destination[i] = state[0];
  }
  secureWipeObject(schedule);
  secureWipeObject(key);
}

}  // namespace qeb
