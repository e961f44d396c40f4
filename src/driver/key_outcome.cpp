/*
 * Turns the result of asking for a key into the line the user sees and the code the run ends with;
 * an empty return lets obtainKey and keyFromStream go on to their own checks.
 */
#include "driver/key_outcome.hpp"

namespace qeb {

RunEnd keyOutcome(KeyResult result, const KeyFileProblem& keyFile, const MessageTable& messages,
                  std::string_view dataInput) {
  switch (result) {
    case KeyResult::ok: return std::nullopt;
    // A person who pressed Esc, and a script, can tell it from success.
    case KeyResult::escaped: showNotice(messages, kSlotEscapedAtPrompt); return kExitPassedOver;
    // keyFile is read in this case and the next alone; for the other results its content does not
    // matter.
    case KeyResult::keyFileMissing:
      showMessage(messages, kMsgNoKeyFile, keyFile.path, keyFile.reason);
      return exitCodeOf(kMsgNoKeyFile);
    case KeyResult::keyFileUnreadable:
      showMessage(messages, kMsgReadFailed, keyFile.path, keyFile.reason);
      return exitCodeOf(kMsgReadFailed);
    case KeyResult::inputEnded: showNotice(messages, kSlotKeyInputEnded); return exitCodeOf(kMsgReadFailed);
    case KeyResult::noTerminal: showNotice(messages, kSlotKeyInputIsData, dataInput); return exitCodeOf(kMsgReadFailed);
  }
  return std::nullopt;
}

}  // namespace qeb
