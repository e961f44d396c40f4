#include "driver/key_entry.hpp"

#include <string>
#include <string_view>

#include "cipher/wipe.hpp"
#include "container/header.hpp"
#include "container/key.hpp"
#include "driver/options.hpp"
#include "fileops/output_paths.hpp"
#include "platform/directory.hpp"
#include "platform/file_status.hpp"
#include "platform/paths.hpp"

namespace qeb {

namespace {

KeyPrompts promptsOf(const MessageTable& messages) {
  return {messages.slots[kSlotFirstKeyPrompt],
          messages.slots[kSlotSecondKeyPrompt],
          messageText(messages, kMsgEmptyKey),
          messageText(messages, kMsgKeysDiffer),
          {}};
}

// Whether the file is a container whose cascade takes IDEA. Only a regular
// file is looked into: a FIFO or a device would lose what is read from it.
bool containerTakesIdea(const std::string& path) {
  std::string name;
  Directory directory = Directory::holding(path, name);
  FileStatus status;
  if (!directory.isOpen() || !directory.status(name, status) || !status.regular) return false;
  File in = directory.openToRead(name, false);
  ContainerHeader header;
  std::string storedName;
  return in.isOpen() && in.status(status) && status.regular &&
         readHeader(in, header, storedName) == ReadHeaderResult::ok && (header.cipherMask() & kCipherIdea) != 0;
}

// A key typed to decrypt is asked for twice when a wrong one could cost
// the sources (-s, -s1) and the key check cannot tell it: the check
// vouches for key bytes 0-7 only, IDEA takes all 16, and a headerless file
// has no check at all.
bool decryptionTypesKeyTwice(const Run& run) {
  const Options& s = run.options;
  if (s.mode != Mode::decrypt || s.sourceDisposal == Disposal::keep) return false;
  if (!s.container) return true;
  for (const std::string& name : run.fileNames) {
    // Standard input is never read ahead: its source is never disposed of.
    if (name == kStandardInputWord) continue;
    // The name decryption would find: as given, or with .QEB added.
    FileStatus status;
    const bool retry = splitPath(name).extension.empty() && !linkStatus(name, status);
    if (containerTakesIdea(retry ? name + kContainerExtension : name)) return true;
  }
  return false;
}

// The first input of the run that is the file standard input is ('-',
// /dev/stdin, /dev/fd/0, the name of the file it was redirected from), or
// null.
const std::string* inputOnStandardInput(const Run& run) {
  for (const std::string& name : run.fileNames)
    if (name == kStandardInputWord) return &name;
  const FileIdentity standardInput = standardInputIdentity();
  if (!standardInput.known()) return nullptr;
  const Options& s = run.options;
  if (s.listFile && identityOf(*s.listFile) == standardInput) return &*s.listFile;
  for (const std::string& name : run.fileNames) {
    if (identityOf(name) == standardInput) return &name;
    // The name decryption may try in its place.
    if (s.mode == Mode::decrypt && s.container && splitPath(name).extension.empty() &&
        identityOf(name + kContainerExtension) == standardInput)
      return &name;
  }
  return nullptr;
}

}  // namespace

RunEnd judgeKeyText(KeyTextCheck check, const Options& s, const MessageTable& messages) {
  if (s.mode != Mode::encrypt) return std::nullopt;
  const bool idea = (static_cast<unsigned>(s.cipherMask) & kCipherIdea) != 0;
  switch (check) {
    case KeyTextCheck::sound: return std::nullopt;
    case KeyTextCheck::empty: showMessage(messages, kMsgEmptyKey); return exitCodeOf(kMsgEmptyKey);
    case KeyTextCheck::emptyLiteral: showNotice(messages, kSlotEmptyLiteralKey); return exitCodeOf(kMsgEmptyKey);
    case KeyTextCheck::emptyBeforeWord: showNotice(messages, kSlotKeyAfterBareK); return exitCodeOf(kMsgEmptyKey);
    case KeyTextCheck::badHex: showNotice(messages, kSlotBadHexKey); return exitCodeOf(kMsgEmptyKey);
    case KeyTextCheck::cut: showNotice(messages, idea ? kSlotKeyCut : kSlotKeyCutToEight); return std::nullopt;
    case KeyTextCheck::beyondEight:
      if (!idea) showNotice(messages, kSlotKeyCutToEight);
      return std::nullopt;
    case KeyTextCheck::emptyKeyFile: showNotice(messages, kSlotEmptyKeyFile); return exitCodeOf(kMsgEmptyKey);
  }
  return std::nullopt;
}

RunEnd obtainKey(Run& run) {
  const Options& s = run.options;
  const KeyPrompts prompts = promptsOf(run.messages);
  KeyNotes notes;
  KeyResult result;
  std::string chosen;
  KeyChoice choice = KeyChoice::typeKey;
  // Where standard input carries an input, its bytes are never taken for a
  // key or a key number: the first line of a plain text would key the rest.
  const std::string* dataInput = inputOnStandardInput(run);
  const KeySource source = dataInput != nullptr ? KeySource::terminalOnly : KeySource::terminalOrStandardInput;
  const std::string_view dataName = dataInput != nullptr ? std::string_view(*dataInput) : std::string_view();
  if (run.keyList.has(1)) {
    choice = chooseKeyEntry(run.keyList, source, chosen, run.messages.slots[kSlotKeyNumberPrompt]);
    if (choice == KeyChoice::noTerminal)
      return keyOutcome(KeyResult::noTerminal, notes.keyFile, run.messages, dataName);
    if (choice == KeyChoice::noSuchNumber) {
      showMessage(run.messages, kMsgNoSuchKeyNumber);
      return exitCodeOf(kMsgNoSuchKeyNumber);
    }
  }
  if (choice == KeyChoice::chosen) {
    result = getKey(KeyEntry::once, source, &chosen, run.key.key, prompts, &notes);
    secureWipeString(chosen);
  } else {
    // A key to encrypt with is typed twice; a wrong one to decrypt with is
    // only refused, where the key check can tell it.
    const bool twice = s.mode == Mode::encrypt || decryptionTypesKeyTwice(run);
    KeyPrompts typed = prompts;
    if (twice && s.mode == Mode::decrypt) typed.notice = "qeb: " + run.messages.slots[kSlotKeyTypedTwiceToDecrypt];
    result = getKey(twice ? KeyEntry::twice : KeyEntry::once, source, nullptr, run.key.key, typed, &notes);
  }
  if (RunEnd end = keyOutcome(result, notes.keyFile, run.messages, dataName)) return end;
  if (notes.controlCodes) showNotice(run.messages, kSlotControlCodesInKey);
  return judgeKeyText(notes.check, s, run.messages);
}

RunEnd keyFromStream(Run& run, KeyTextCheck& check) {
  const KeySource source = inputOnStandardInput(run) != nullptr ? KeySource::terminalOnly
                                                                : KeySource::terminalOrStandardInput;
  KeyFileProblem problem;
  const KeyResult result = deriveKey(*run.options.keyStreamText, run.key.key, &problem, source);
  if (RunEnd end = keyOutcome(result, problem, run.messages)) return end;
  if (problem.empty) check = KeyTextCheck::emptyKeyFile;
  return std::nullopt;
}

}  // namespace qeb
