#pragma once
// The run's 16-byte key, from a key text in one of four forms:
//   =HEX    up to 32 hexadecimal digits, zero-filled on the right
//   #FILE   the bytes of a key file folded into 16 bytes
//   ;TEXT   the first 16 characters as they are, zero-filled
//   other   a pass phrase, cut or space-padded to 16 characters and
//           enciphered with FEAL-8 under a fixed schedule (a leading ':'
//           is dropped, so a pass phrase may begin with = # ; or :)
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "container/run_key.hpp"
#include "container/run_options.hpp"
#include "platform/console.hpp"

namespace qeb {

// The FEAL-8 schedule that turns pass phrases into keys. Every container
// keyed by a pass phrase depends on these 32 bytes: they never change.
extern const std::array<std::uint8_t, 32> passphraseSchedule;

enum class KeyResult {
  ok,
  escaped,            // Esc at the prompt: the run ends with exit code 1
  keyFileMissing,     // the key file cannot be opened, is a terminal, or is
                      // standard input carrying the run's data
  keyFileUnreadable,  // reading the key file failed before its end, or it is
                      // larger than kKeyFileBytesMax
  inputEnded,         // no key could be read: the input ended or failed
  noTerminal,         // no key could be read: standard input is the run's
                      // data, and there is no terminal to type one on
};

// A key file that could not be had: its path and the system's reason.
// `empty` is set for a key file read whole that holds no byte at all: a
// key fit to decrypt with, but never to encrypt with.
struct KeyFileProblem {
  std::string path;
  std::string reason;
  bool empty = false;
  ~KeyFileProblem();
};

// The most a key file may hold. Its bytes are folded into the 16 of the
// key however many there are; a larger file is refused, not cut.
inline constexpr std::uint64_t kKeyFileBytesMax = std::uint64_t{64} * 1024 * 1024;

// A key file may be a pipe, a FIFO or a device, read once to its end; with
// terminalOnly, standard input carries an input of the run and is refused
// as a key file.
KeyResult deriveKey(std::string_view text, Key& key, KeyFileProblem* problem = nullptr,
                    KeySource source = KeySource::terminalOrStandardInput);

// Whether the text names a key file that can be read only once (a pipe, a
// FIFO, a device): its key is derived when the run knows its inputs.
bool keyTextNamesStream(std::string_view text);

// How a key text fares as a key for encrypting: empty, =HEX without exactly
// 32 hexadecimal digits, more characters than the 16 that count, or more
// than the 8 that count without IDEA (a pass phrase or a ;TEXT). Key files
// are judged by reading them.
KeyTextCheck checkKeyText(std::string_view text);

// The texts typed key entry shows.
struct KeyPrompts {
  std::string first;     // first entry, no line end
  std::string second;    // confirming entry, no line end
  std::string empty;     // the entry was empty
  std::string mismatch;  // the two entries differ
  std::string notice;    // a line shown once before the first prompt, or empty
};

inline constexpr std::size_t kTypedKeyMax = 48;

// What the driver tells the user about the key text it got.
struct KeyNotes {
  KeyTextCheck check = KeyTextCheck::sound;
  bool controlCodes = false;  // a typed key holds Backspace or other control codes
  KeyFileProblem keyFile;     // set with keyFileMissing and keyFileUnreadable
};

// How often a typed key is asked for: twice (entry and confirmation, until
// a non-empty key is entered the same way twice) when it makes a key to
// encrypt with, once when a wrong one would only be refused.
enum class KeyEntry { twice, once };

// With a text, derives the key from it. Without one, prompts on the
// terminal the key is read from (standard error without one) and reads the
// key without echo as `entry` says, from where `source` allows.
KeyResult getKey(KeyEntry entry, KeySource source, const std::string* text, Key& key, const KeyPrompts& prompts,
                 KeyNotes* notes = nullptr);

inline constexpr int kKeyListSize = 30;

// Key texts of the configuration file, numbered 1 to 30.
struct KeyList {
  std::array<std::optional<std::string>, kKeyListSize + 1> entries;  // [0] unused
  KeyList() = default;
  ~KeyList();
  KeyList(const KeyList&) = delete;
  KeyList& operator=(const KeyList&) = delete;
  bool has(int number) const {
    return number >= 1 && number <= kKeyListSize && entries[static_cast<std::size_t>(number)].has_value();
  }
};

enum class KeyChoice { chosen, typeKey, noSuchNumber, noTerminal };

// Asks on standard error for a key number and reads it as a line from
// standard input. 0, an empty line or letters: typeKey; a number 1-30 with
// an entry: chosen, its text in textOut; anything else: noSuchNumber.
// With terminalOnly the number is asked for and typed on the terminal
// instead (noTerminal without one).
KeyChoice chooseKeyEntry(const KeyList& keyList, KeySource source, std::string& textOut, const std::string& prompt);

}  // namespace qeb
