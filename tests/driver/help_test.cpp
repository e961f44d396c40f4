// The built-in help as this system's words make it: every line it has is
// shown, and each fits a terminal or console of 80 columns.
#include <gtest/gtest.h>

#include <string>

#include "driver/messages.hpp"

namespace qeb {
namespace {

constexpr std::size_t kColumns = 80;

TEST(Help, EveryLineIsShownAndFitsEightyColumns) {
  const MessageTable table = builtInMessages();
  const std::string& title = table.slots[MessageSlot::kSlotTitle];
  EXPECT_LE(title.size(), kColumns) << title;
  // The help stops at its first empty slot: a line after one would never be shown.
  bool ended = false;
  for (std::size_t slot = indexOf(MessageSlot::kSlotFirstHelpLine); slot <= indexOf(MessageSlot::kSlotHelpEnd);
       ++slot) {
    const std::string& line = table.slots.texts[slot];
    SCOPED_TRACE(slot);
    if (line.empty()) {
      ended = true;
      continue;
    }
    EXPECT_FALSE(ended) << line;
    EXPECT_LE(line.size(), kColumns) << line;
    // One byte per column: the help is ASCII.
    for (const char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
  }
}

}  // namespace
}  // namespace qeb
