/*
 * Puts a settings record into its starting state and zeros its key and key check, both when
 * defaults are set and when the record is destroyed.
 */
#include "container/settings.hpp"

#include "cipher/wipe.hpp"

namespace qeb {

Settings::~Settings() { wipeKeyMaterial(*this); }

void setDefaults(Settings& s) {
  s.rounds = 8;
  s.chainMode = 1;
  s.cipherMask = 1;
  s.mode = kModeList;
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
  s.dataOffset = 0;
  s.fileSize = 0;
  s.fileTime = 0;
  s.keyCount = 0;
  s.verbose = 1;
  s.sourceDisposal = kKeepSource;
  s.optionSet = 0;
  s.keyTextCheck = KeyTextCheck::sound;
  s.outputSpec.reset();
  s.listFile.reset();
  // A key already held is lost here, so defaults must be set before one is derived.
  wipeKeyMaterial(s);
}

void wipeKeyMaterial(Settings& s) {
  secureWipeObject(s.keyCheck);
  secureWipeObject(s.key);
}

}  // namespace qeb
