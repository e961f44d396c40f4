#include "container/key.hpp"

#include <algorithm>
#include <cstring>

#include "cipher/feal.hpp"
#include "cipher/wipe.hpp"
#include "platform/console.hpp"
#include "platform/error_text.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/stream_input.hpp"
#include "platform/text.hpp"

namespace qeb {

// The fractional parts of the square roots of 2, 3, 5 and 7: constants
// with nothing hidden in them.
const std::array<std::uint8_t, 32> passphraseSchedule = {
    0x6A, 0x09, 0xE6, 0x67, 0xF3, 0xBC, 0xC9, 0x08, 0xBB, 0x67, 0xAE, 0x85, 0x84, 0xCA, 0xA7, 0x3B,
    0x3C, 0x6E, 0xF3, 0x72, 0xFE, 0x94, 0xF8, 0x2B, 0xA5, 0x4F, 0xF5, 0x3A, 0x5F, 0x1D, 0x36, 0xF1,
};

KeyFileProblem::~KeyFileProblem() { secureWipeString(path); }

KeyList::~KeyList() {
  for (auto& entry : entries)
    if (entry) secureWipeString(*entry);
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two characters read as a base-16 number the way the C library does:
// leading white space and a sign accepted, stopping at the first
// character that is no digit.
std::uint8_t hexPair(const char* two) {
  std::size_t i = 0;
  while (i < 2 && isCSpace(two[i])) ++i;
  bool negative = false;
  if (i < 2 && (two[i] == '+' || two[i] == '-')) negative = two[i++] == '-';
  unsigned value = 0;
  for (; i < 2 && hexDigit(two[i]) >= 0; ++i) value = value * 16 + static_cast<unsigned>(hexDigit(two[i]));
  return static_cast<std::uint8_t>(negative ? 0u - value : value);
}

void hexKey(std::string_view digits, Key& key) {
  char work[32];
  std::memset(work, '0', sizeof work);
  std::memcpy(work, digits.data(), std::min(digits.size(), sizeof work));
  for (std::size_t k = 0; k < kKeySize; ++k) key[k] = hexPair(work + 2 * k);
  secureWipe(work, sizeof work);
}

std::string tooLargeText() {
  return "larger than " + std::to_string(kKeyFileBytesMax) + " bytes, more than a key file may hold";
}

// A pipe, a FIFO or a device is read to its end as a regular file is, and
// held to the same bound: /dev/zero is refused once it has given one byte
// more than the bound, and nothing after that byte is read. Standard input
// that carries an input of the run is never taken: its bytes are the data.
KeyResult keyFileKey(const std::string& path, Key& key, KeyFileProblem* problem, KeySource source) {
  StreamInput opened = openStreamInput(path);
  if (opened.result != StreamOpen::opened) {
    if (problem != nullptr) problem->reason = opened.reason;
    // A directory opens on some systems, and then cannot be read.
    return opened.result == StreamOpen::directory ? KeyResult::keyFileUnreadable : KeyResult::keyFileMissing;
  }
  if (!opened.regular && source == KeySource::terminalOnly && opened.identity == standardInputIdentity()) {
    if (problem != nullptr) problem->reason = "it is standard input, which carries an input of this run";
    return KeyResult::keyFileMissing;
  }
  if (opened.size > static_cast<std::int64_t>(kKeyFileBytesMax)) {
    if (problem != nullptr) problem->reason = tooLargeText();
    return KeyResult::keyFileUnreadable;
  }
  File& file = opened.file;
  key.fill(0);
  std::array<std::uint8_t, 4096> buffer;
  std::uint64_t position = 0;
  KeyResult result = KeyResult::ok;
  for (;;) {
    // A file that grows while it is read is held to the bound as well.
    if (position > kKeyFileBytesMax) {
      if (problem != nullptr) problem->reason = tooLargeText();
      result = KeyResult::keyFileUnreadable;
      break;
    }
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer.size(), kKeyFileBytesMax + 1 - position));
    ReadResult got = file.read(std::span<std::uint8_t>(buffer.data(), wanted));
    for (std::size_t k = 0; k < got.count; ++k, ++position) {
      std::size_t i = position % 16, j = position % 8;
      std::uint8_t b = buffer[k];
      key[j] = static_cast<std::uint8_t>(key[j] + b);
      key[8 + j] = static_cast<std::uint8_t>(i < 8 ? key[8 + j] + b : key[8 + j] - b);
    }
    if (got.error) {
      if (problem != nullptr) problem->reason = errorText(got.errorCode);
      result = KeyResult::keyFileUnreadable;
      break;
    }
    if (got.count < wanted) break;
  }
  secureWipeObject(buffer);
  if (result != KeyResult::ok) key.fill(0);
  if (result == KeyResult::ok && position == 0 && problem != nullptr) problem->empty = true;
  return result;
}

void literalKey(std::string_view text, Key& key) {
  key.fill(0);
  std::memcpy(key.data(), text.data(), std::min(text.size(), kKeySize));
}

void passphraseKey(std::string_view text, Key& key) {
  if (!text.empty() && text.front() == ':') text.remove_prefix(1);
  key.fill(' ');
  std::memcpy(key.data(), text.data(), std::min(text.size(), kKeySize));
  fealBlock(8, std::span<std::uint8_t, 8>(key.data(), 8), passphraseSchedule);
  fealBlock(8, std::span<std::uint8_t, 8>(key.data() + 8, 8), passphraseSchedule);
}

enum class EntryResult { ok, escaped, ended };

// One typed entry, the whole line up to Enter: its first 48 codes are kept,
// and the rest is read and dropped, so that it can never become the next
// entry. Esc among the first 48 ends the run. There is no line editing:
// every other code is kept.
EntryResult typeEntry(KeystrokeReader& keys, std::string& entry) {
  entry.clear();
  for (;;) {
    KeyCode key = keys.readKey();
    if (key.status != InputStatus::ok) return EntryResult::ended;
    if (key.code == kKeyEnter) break;
    if (entry.size() >= kTypedKeyMax) continue;
    if (key.code == kKeyEscape) {
      keys.show("\n");
      return EntryResult::escaped;
    }
    entry.push_back(static_cast<char>(key.code));
  }
  // The text ends at its first zero code, as a key text always does.
  std::size_t zero = entry.find('\0');
  if (zero != std::string::npos) {
    secureWipe(entry.data() + zero, entry.size() - zero);
    entry.resize(zero);
  }
  keys.show("\n");
  return EntryResult::ok;
}

}  // namespace

KeyResult deriveKey(std::string_view text, Key& key, KeyFileProblem* problem, KeySource source) {
  if (!text.empty() && text.front() == '=') {
    hexKey(text.substr(1), key);
  } else if (!text.empty() && text.front() == '#') {
    std::string path(text.substr(1));
    KeyResult result = keyFileKey(path, key, problem, source);
    if (result != KeyResult::ok && problem != nullptr) problem->path = path;
    secureWipeString(path);
    return result;
  } else if (!text.empty() && text.front() == ';') {
    literalKey(text.substr(1), key);
  } else {
    passphraseKey(text, key);
  }
  return KeyResult::ok;
}

bool keyTextNamesStream(std::string_view text) {
  if (text.empty() || text.front() != '#') return false;
  FileStatus status;
  return fileStatus(std::string(text.substr(1)), status) && !status.regular && !status.directory;
}

namespace {

// Key bytes 0-7 come from the first 8 characters of a pass phrase or a
// literal, bytes 8-15, which only IDEA takes, from the next 8.
KeyTextCheck charactersCounted(std::size_t characters) {
  if (characters > kKeySize) return KeyTextCheck::cut;
  return characters > kKeySize / 2 ? KeyTextCheck::beyondEight : KeyTextCheck::sound;
}

}  // namespace

KeyTextCheck checkKeyText(std::string_view text) {
  constexpr std::size_t kHexDigits = 2 * kKeySize;
  if (text.empty()) return KeyTextCheck::empty;
  switch (text.front()) {
    case '=': {
      const std::string_view digits = text.substr(1);
      if (digits.size() != kHexDigits) return KeyTextCheck::badHex;
      for (char c : digits)
        if (hexDigit(c) < 0) return KeyTextCheck::badHex;
      return KeyTextCheck::sound;
    }
    case '#': return KeyTextCheck::sound;
    case ';':
    case ':':
      if (text.size() == 1) return text.front() == ';' ? KeyTextCheck::emptyLiteral : KeyTextCheck::empty;
      return charactersCounted(text.size() - 1);
    default: return charactersCounted(text.size());
  }
}

KeyResult getKey(KeyEntry entry, KeySource source, const std::string* text, Key& key, const KeyPrompts& prompts,
                 KeyNotes* notes) {
  KeyFileProblem* problem = notes != nullptr ? &notes->keyFile : nullptr;
  if (text != nullptr) {
    if (notes != nullptr) notes->check = checkKeyText(*text);
    const KeyResult result = deriveKey(*text, key, problem, source);
    if (notes != nullptr && notes->keyFile.empty) notes->check = KeyTextCheck::emptyKeyFile;
    return result;
  }
  std::string first, second;
  first.reserve(kTypedKeyMax + 1);
  second.reserve(kTypedKeyMax + 1);
  KeyResult result = KeyResult::ok;
  {
    KeystrokeReader keys(source);
    if (!keys.available()) return KeyResult::noTerminal;
    if (!prompts.notice.empty()) keys.show(prompts.notice + "\n");
    for (;;) {
      keys.show(prompts.first);
      EntryResult got = typeEntry(keys, first);
      if (got == EntryResult::ok && entry == KeyEntry::twice) {
        keys.show(prompts.second);
        got = typeEntry(keys, second);
      }
      if (got == EntryResult::escaped) {
        result = KeyResult::escaped;
        break;
      }
      if (got == EntryResult::ended) {
        result = KeyResult::inputEnded;
        break;
      }
      if (entry == KeyEntry::twice && first != second) {
        keys.show(prompts.mismatch + "\n");
        continue;
      }
      if (first.empty()) {
        keys.show(prompts.empty + "\n");
        continue;
      }
      break;
    }
  }
  if (result == KeyResult::ok) {
    if (notes != nullptr) {
      notes->check = checkKeyText(first);
      for (char c : first)
        if (isControlByte(c)) notes->controlCodes = true;
    }
    result = deriveKey(first, key, problem, source);
    if (notes != nullptr && notes->keyFile.empty) notes->check = KeyTextCheck::emptyKeyFile;
  }
  secureWipeString(first);
  secureWipeString(second);
  return result;
}

namespace {

// A line typed on the terminal, shown as it is typed (a key number is no
// secret), Backspace taking back the last character. Only what fits a
// number is kept; Enter or the end of the input ends it.
void typeNumberLine(KeystrokeReader& keys, std::string& line) {
  line.clear();
  for (;;) {
    const KeyCode key = keys.readKey();
    if (key.status != InputStatus::ok || key.code == kKeyEnter) break;
    if (key.code == 0) {
      keys.readKey();  // the key number of a cursor or function key
      continue;
    }
    if (key.code == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        keys.show("\b \b");
      }
      continue;
    }
    const char c = static_cast<char>(key.code);
    if (isControlByte(c) || line.size() >= 8) continue;
    line.push_back(c);
    keys.show(std::string_view(&c, 1));
  }
  keys.show("\n");
}

}  // namespace

KeyChoice chooseKeyEntry(const KeyList& keyList, KeySource source, std::string& textOut, const std::string& prompt) {
  std::string line;
  if (source == KeySource::terminalOnly) {
    KeystrokeReader keys(source);
    if (!keys.available()) return KeyChoice::noTerminal;
    keys.show(prompt);
    typeNumberLine(keys, line);
  } else {
    writeError(prompt);
    readInputLine(line);
  }
  line.resize(std::min<std::size_t>(line.size(), 3));
  // Three characters at most: the number fits an int.
  const int number = static_cast<int>(decimalValue(line));
  textOut.clear();
  if (number == 0) return KeyChoice::typeKey;
  if (!keyList.has(number)) return KeyChoice::noSuchNumber;
  textOut = *keyList.entries[static_cast<std::size_t>(number)];
  return KeyChoice::chosen;
}

}  // namespace qeb
