#pragma once
// The text of one file of a run, held back while the files before it are
// still being written out, and written in the order it came once its turn
// has come: standard output's and standard error's pieces as they were
// interleaved, so that the screen reads as if the files had been treated
// one after another.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qeb {

struct HeldText {
  struct Piece {
    std::FILE* stream = nullptr;  // stdout or stderr
    std::string bytes;
  };
  std::vector<Piece> pieces;
};

// From now on, the text this thread writes through writeText goes into
// `held` instead (nullptr: out as it comes). Returns the hold it replaces.
HeldText* holdTextHere(HeldText* held);

// Whether the thread holds its text; the text then goes into the hold.
bool heldHere(std::FILE* stream, std::string_view text);

// The held text written out in its order, then forgotten.
void writeHeldText(HeldText& held);

// Holds this thread's text in `held` for as long as it exists, then puts
// back the hold there was.
class TextHold {
 public:
  explicit TextHold(HeldText* held) : previous_(holdTextHere(held)) {}
  ~TextHold() { holdTextHere(previous_); }
  TextHold(const TextHold&) = delete;
  TextHold& operator=(const TextHold&) = delete;

 private:
  HeldText* previous_;
};

}  // namespace qeb
