/*
 * Puts the built-in defaults into an Options, whose own initializers differ (mode starts as
 * encrypt, not list); recursive keeps its value.
 */
#include "container/run_options.hpp"

namespace qeb {

void setDefaults(Options& s) {
  s.rounds = 8;
  s.chainMode = 1;
  s.cipherMask = 1;
  s.mode = Mode::list;
  s.restoreTime = true;
  s.encryptName = false;
  s.container = true;
  s.keyCount = 0;
  s.verbose = true;
  s.sourceDisposal = Disposal::keep;
  s.optionSet = 0;
  s.keyTextCheck = KeyTextCheck::sound;
  s.ciphersChosen = false;
  s.outputSpec.reset();
  s.listFile.reset();
  s.keyStreamText.reset();
}

}  // namespace qeb
