#pragma once
// The one record that steers a run: the user's choices, the values a
// container header brings in per file, the key. The
// driver owns it for the whole run and never resets it, so values taken
// from one header stay in force until the next header replaces them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qeb {

inline constexpr std::int16_t kModeEncrypt = 0;
inline constexpr std::int16_t kModeDecrypt = 1;
inline constexpr std::int16_t kModeList = 2;

inline constexpr std::int16_t kKeepSource = 0;
inline constexpr std::int16_t kDeleteSource = 1;
inline constexpr std::int16_t kWipeSource = 2;

inline constexpr std::size_t kKeySize = 16;

// What the last key text given as an option is worth for encrypting; a
// decryption converts every text, so that every container stays readable.
enum class KeyTextCheck : std::uint8_t {
  sound,
  empty,            // no key at all: the format would make it 16 spaces
  emptyBeforeWord,  // a bare -k followed by a word: the key was meant to be that word
  badHex,           // =HEX with other than 32 hexadecimal digits
  cut,              // more characters than the 16 that count
};

struct Settings {
  std::int16_t rounds = 0;           // FEAL-N round count (-r)
  std::int16_t chainMode = 0;        // 1 ECB, 2 CBC (-c)
  std::int16_t cipherMask = 0;       // bit 0 FEAL-N, bit 1 DES, bit 2 IDEA (-a)
  std::int16_t mode = 0;             // 0 encrypt, 1 decrypt, 2 list (-e, -d)
  std::int16_t restoreTime = 0;      // decrypted file gets the stored time (-t, -n); flag bit 1
  std::int16_t headerFlag2 = 0;      // flag bit 2, carried through headers only
  std::int16_t encryptName = 0;      // stored name enciphered (-f); flag bit 3
  std::int16_t storeKeyCheck = 0;    // key check recorded; flag bit 0, multiplier of bytes 4-5
  std::int16_t storeRounds = 0;      // multiplier of rounds in header byte 1
  std::int16_t storeChainMode = 0;   // multiplier of chainMode in header byte 2
  std::int16_t storeCipherMask = 0;  // multiplier of cipherMask in header byte 3
  std::int16_t container = 0;        // 1 magic, header and name; 0 raw ciphertext (-n)
  std::int16_t headerByte7 = 0;      // header byte 7, carried through headers only
  std::int16_t headerByte6 = 0;      // header byte 6, carried through headers only
  std::int16_t dataOffset = 0;       // where a container's ciphertext starts
  std::int64_t fileSize = 0;         // plain size (header) or input size (headerless)
  std::int64_t fileTime = 0;         // plain file's modification time, seconds since 1970 UTC
  std::int16_t keyCount = 0;         // number of -k options applied
  std::int16_t verbose = 0;          // title, listing, progress, blank lines (-m)
  std::int16_t sourceDisposal = 0;   // 0 keep, 1 delete, 2 wipe and delete (-s)
  int optionSet = 0;                 // configuration option line to apply (-eN, -dN); -1 none
  KeyTextCheck keyTextCheck = KeyTextCheck::sound;  // of the last -k text
  std::array<std::uint8_t, 2> keyCheck{};
  std::array<std::uint8_t, kKeySize> key{};
  std::optional<std::string> outputSpec;  // -o: output drive, directory and name
  std::optional<std::string> listFile;    // @name: a file of further names

  Settings() = default;
  ~Settings();
  // The key lives here; it is never copied by accident.
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
};

// The built-in defaults: FEAL-8, ECB, list mode, container and time stamp
// on, verbose, sources kept.
void setDefaults(Settings& settings);

// Zeros the key and its check value.
void wipeKeyMaterial(Settings& settings);

}  // namespace qeb
