/*
 * Expands one key into a schedule per selected cipher, then derives from it the forms the bulk and
 * chained paths read, so each schedule must be built before its derived forms.
 */
#include "cipher/cascade_keys.hpp"

#include "cipher/wipe.hpp"

namespace qeb {

CascadeKeys::CascadeKeys(std::span<const std::uint8_t, 16> key, int rounds, unsigned selected,
                         CascadeDirection forDirection)
    : mask(selected & (kCipherFeal | kCipherDes | kCipherIdea)), fealRounds(rounds), direction(forDirection) {
  const int order = direction == CascadeDirection::encrypt ? 0 : 1;
  const std::span<const std::uint8_t, 8> key8 = key.first<8>();
  if (feal()) {
    fealKeySchedule(fealRounds, order, key8, fealSchedule);
    // An undefined round count leaves fealLanes unfilled.
    if (fealRoundsDefined(fealRounds)) prepareFealLanes(fealRounds, fealSchedule, fealLanes);
  }
  if (des()) {
    // With order 1 the first round's key lands in slot 15, so the forms below need no direction
    // argument.
    desKeySchedule(order, key8, desSchedule);
    desPrepareRounds(desSchedule, desRounds);
    desPrepareChain(desSchedule, desChain);
    prepareDesSlices(desSchedule, desSlices);
  }
  if (idea()) {
    ideaKeySchedule(kIdeaRounds, order, key, ideaSchedule);
    ideaChainKeys(ideaSchedule, ideaChain);
    prepareIdeaLanes(ideaSchedule, ideaLanes);
  }
}

CascadeKeys::~CascadeKeys() {
  secureWipeObject(fealSchedule);
  secureWipeObject(desSchedule);
  secureWipeObject(ideaSchedule);
  secureWipeObject(ideaChain);
  secureWipeObject(desRounds);
  secureWipeObject(desChain);
  // The mask must still hold its constructed value here: a bit cleared since would leave that
  // cipher's lanes unwiped.
  if (feal()) secureWipeObject(fealLanes);
  if (idea()) secureWipeObject(ideaLanes);
  if (des()) secureWipeObject(desSlices);
}

}  // namespace qeb
