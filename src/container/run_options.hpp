#pragma once
// The run's choices: gathered by the driver from the defaults, the
// environment variable, the configuration option line and the command line,
// then only read. What one file's header brings in goes into that file's
// plan (container/file_plan.hpp), the key into the run's key
// (container/run_key.hpp).
#include <cstdint>
#include <optional>
#include <string>

namespace qeb {

enum class Mode : std::int16_t { encrypt = 0, decrypt = 1, list = 2 };

// What happens to a source after a pass that succeeded.
enum class Disposal : std::int16_t { keep = 0, remove = 1, wipe = 2 };

// What the last key text given as an option is worth for encrypting; a
// decryption converts every text, so that every container stays readable.
enum class KeyTextCheck : std::uint8_t {
  sound,
  empty,            // no key at all: the format would make it 16 spaces
  emptyLiteral,     // ';' alone: the format would make it 16 zero bytes
  emptyBeforeWord,  // a bare -k followed by a word: the key was meant to be that word
  badHex,           // =HEX with other than 32 hexadecimal digits
  cut,              // more characters than the 16 that count
  beyondEight,      // 9 to 16 characters: only 8 count without IDEA
  emptyKeyFile,     // a key file without a byte: the key would be sixteen zero bytes
};

struct Options {
  std::int16_t rounds = 0;                          // FEAL-N round count (-r)
  std::int16_t chainMode = 0;                       // 1 ECB, 2 CBC (-c)
  std::int16_t cipherMask = 0;                      // bit 0 FEAL-N, bit 1 DES, bit 2 IDEA (-a)
  Mode mode = Mode::encrypt;                        // -e, -d; list without either
  bool restoreTime = false;                         // decrypted file gets the stored time (-t, -n); flag bit 1
  bool encryptName = false;                         // stored name enciphered (-f); flag bit 3
  bool container = false;                           // magic, header and name; else raw ciphertext (-n)
  std::int16_t keyCount = 0;                        // number of -k options applied
  bool verbose = false;                             // title, listing, progress, blank lines (-m)
  Disposal sourceDisposal = Disposal::keep;         // -s
  int optionSet = 0;                                // configuration option line to apply (-eN, -dN); -1 none
  KeyTextCheck keyTextCheck = KeyTextCheck::sound;  // of the last -k text
  // --recursive, on the command line only: a directory named is walked and
  // its files treated as if named.
  bool recursive = false;
  bool ciphersChosen = false;             // an -a or -c in any source: the defaults were not left to chance
  std::optional<std::string> outputSpec;  // -o: output drive, directory and name
  std::optional<std::string> listFile;    // @name: a file of further names
  // The last -k text when it names a key file that can be read only once
  // (a pipe, a FIFO, a device): read once the run knows its inputs, so that
  // standard input that carries one is never taken for it.
  std::optional<std::string> keyStreamText;
};

// The built-in defaults: FEAL-8, ECB, list mode, container and time stamp
// on, verbose, sources kept.
void setDefaults(Options& options);

}  // namespace qeb
