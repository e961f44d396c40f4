#include "container/run_options.hpp"

namespace qeb {

void setDefaults(Options& s) {
  s.rounds = 8;
  s.chainMode = 1;
  s.cipherMask = 1;
  s.mode = Mode::list;
  s.restoreTime = 1;
  s.headerFlag2 = 1;
  s.encryptName = 0;
  s.storeKeyCheck = 1;
  s.storeRounds = 1;
  s.storeChainMode = 1;
  s.storeCipherMask = 1;
  s.container = 1;
  s.headerByte7 = 1;
  s.headerByte6 = 1;
  s.keyCount = 0;
  s.verbose = 1;
  s.sourceDisposal = Disposal::keep;
  s.optionSet = 0;
  s.keyTextCheck = KeyTextCheck::sound;
  s.ciphersChosen = false;
  s.outputSpec.reset();
  s.listFile.reset();
  s.keyStreamText.reset();
}

}  // namespace qeb
