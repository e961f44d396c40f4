#pragma once
// One file's plan: what the run's options and that file's header (or, for
// a headerless file, its status) make of it. The container's own choices
// override the options: a file decrypts with the ciphers, rounds, chaining
// and flags its header records. Built afresh for every file, so nothing of
// one header reaches the next file.
#include <cstdint>
#include <string>

#include "cipher/cascade_keys.hpp"
#include "container/header.hpp"
#include "container/run_key.hpp"
#include "container/run_options.hpp"
#include "platform/file_status.hpp"

namespace qeb {

struct FilePlan {
  Mode mode = Mode::encrypt;    // the run's
  bool verbose = false;         // the run's: progress marks shown
  std::int16_t rounds = 0;      // FEAL-N round count
  std::int16_t chainMode = 0;   // 1 ECB, 2 CBC
  std::int16_t cipherMask = 0;  // bit 0 FEAL-N, bit 1 DES, bit 2 IDEA; never 0
  bool restoreTime = false;     // the output gets fileTime
  bool encryptName = false;     // the stored name is enciphered
  bool container = false;       // magic, header and name; else raw ciphertext
  std::int64_t fileSize = 0;    // plain size (header) or input size (headerless)
  std::int64_t fileTime = 0;    // plain file's modification time, seconds since 1970 UTC
  ContainerHeader header;       // built (encrypt) or read (decrypt, list)
  std::string storedName;       // plain (encrypt) or as read
  std::string shownName;        // as it goes into the container, or the restored plain name
};

enum class PlanResult {
  ok,
  tooLarge,         // encrypting: the size does not fit a header's size field
  undefinedRounds,  // decrypting: FEAL-N with a round count it does not define
};

// Encrypting the input whose status is `input`: the header built from the
// options and the key check value, the stored name, enciphered as the
// options ask. A size or time that a header cannot hold matters only when
// a header is written: tooLarge, notes.timeClamped.
PlanResult planEncryption(const Options& options, const RunKey& key, const FileStatus& input,
                          const std::string& inputPath, FilePlan& plan, BuildNotes& notes);

// Decrypting a container whose header and stored name were read (its key
// check value already compared):
// the header's choices applied, a cipher mask of 0 read as FEAL-N alone,
// the name deciphered when the header says so. A damaged or foreign header
// must not run FEAL-N with a count it lacks: undefinedRounds.
PlanResult planDecryption(const Options& options, const Key& key, const ContainerHeader& header,
                          const std::string& storedName, FilePlan& plan);

// Listing a container whose header and stored name were read.
void planListing(const Options& options, const ContainerHeader& header, const std::string& storedName, FilePlan& plan);

// Decrypting a headerless file: its own size and time stand in for the
// header's.
void statPlainFile(const Options& options, const FileStatus& input, FilePlan& plan);

// The container's own choices take over: flags, rounds, chaining, ciphers,
// key check value, sizes.
void applyHeader(FilePlan& plan, const ContainerHeader& header);

// The cascade's keys for the plan's ciphers and rounds, in its direction.
CascadeKeys cascadeKeysFor(const FilePlan& plan, const Key& key);

}  // namespace qeb
