#include "platform/held_text.hpp"

#include "platform/console.hpp"

namespace qeb {

namespace {

thread_local HeldText* hold = nullptr;

}  // namespace

HeldText* holdTextHere(HeldText* held) {
  HeldText* previous = hold;
  hold = held;
  return previous;
}

bool heldHere(std::FILE* stream, std::string_view text) {
  if (hold == nullptr) return false;
  hold->pieces.push_back({stream, std::string(text)});
  return true;
}

void writeHeldText(HeldText& held) {
  // Written as it would have been, each piece as one write: standard
  // output's buffer then empties at the same places as it would have.
  TextHold out(nullptr);
  for (const HeldText::Piece& piece : held.pieces) writeText(piece.stream, piece.bytes);
  held.pieces.clear();
}

}  // namespace qeb
