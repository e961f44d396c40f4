#pragma once
// The container: the magic "QEB01", a 21-byte header record, the stored
// name (nameLength bytes), then the ciphertext. Multi-byte fields are
// little-endian; the record is read and written field by field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "container/run_key.hpp"
#include "container/run_options.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"

namespace qeb {

inline constexpr char kMagic[] = "QEB01";
inline constexpr std::size_t kMagicSize = 5;
inline constexpr std::size_t kHeaderSize = 21;
inline constexpr std::size_t kStoredNameMax = 12;
inline constexpr std::size_t kNameOffset = kMagicSize + kHeaderSize;  // 26

// Offsets of the fields within the header record.
namespace header_field {
inline constexpr std::size_t flags = 0;
inline constexpr std::size_t rounds = 1;
inline constexpr std::size_t chainMode = 2;
inline constexpr std::size_t cipherMask = 3;
inline constexpr std::size_t keyCheck = 4;  // 2 bytes
inline constexpr std::size_t byte6 = 6;
inline constexpr std::size_t byte7 = 7;
inline constexpr std::size_t fileSize = 8;      // 4 bytes, signed
inline constexpr std::size_t fileTime = 12;     // 4 bytes, unsigned seconds since 1970 UTC
inline constexpr std::size_t checkRecord = 16;  // 4 bytes, zero in containers made before it
inline constexpr std::size_t nameLength = 20;
}  // namespace header_field

// Bits of the flags byte; bits 4-7 are never written and make decryption
// ask before it goes on.
inline constexpr std::uint8_t kFlagKeyCheck = 1;
inline constexpr std::uint8_t kFlagRestoreTime = 2;
inline constexpr std::uint8_t kFlagBit2 = 4;
inline constexpr std::uint8_t kFlagHiddenName = 8;
inline constexpr std::uint8_t kFlagsUnknown = 0xF0;
// What every header written carries in bytes 6 and 7; read back, no reader
// gives them a meaning.
inline constexpr std::uint8_t kWrittenByte6 = 1;
inline constexpr std::uint8_t kWrittenByte7 = 1;

struct ContainerHeader {
  std::array<std::uint8_t, kHeaderSize> bytes{};

  std::uint8_t flags() const { return bytes[header_field::flags]; }
  std::uint8_t rounds() const { return bytes[header_field::rounds]; }
  std::uint8_t chainMode() const { return bytes[header_field::chainMode]; }
  std::uint8_t cipherMask() const { return bytes[header_field::cipherMask]; }
  std::int32_t fileSize() const;
  std::uint32_t fileTime() const;
  std::uint8_t nameLength() const { return bytes[header_field::nameLength]; }
};

// The times the time field can hold: 1970-01-01 to 2106-02-07 UTC. No
// container holds a time before 1970, so the field is read unsigned and a
// file dated after 2038 keeps its date.
inline constexpr std::int64_t kLatestFileTime = 0xFFFFFFFFLL;

enum class BuildResult { ok, tooLarge };

// What building a header has to tell beyond its result.
struct BuildNotes {
  bool timeClamped = false;  // the file's time lies outside the field's range
};

// The header for a new container of the input open with this status, at
// `inputPath`, as the options shape it, with the run's key check value, and
// the plain stored name (the file's 8.3 name in upper case). tooLarge: the
// size does not fit the signed 32-bit size field. A time outside the
// field's range is recorded as its nearest end.
BuildResult buildHeader(const FileStatus& input, const std::string& inputPath, const Options& options,
                        const KeyCheck& keyCheck, ContainerHeader& header, std::string& storedName, BuildNotes& notes);

// The stored name as it is written: plain upper case, at most 8 + 4 bytes.
std::string storedNameOf(const std::string& inputPath);

// A new container's first bytes: magic, header and the name as stored.
struct HeaderImage {
  std::array<std::uint8_t, kNameOffset + kStoredNameMax> bytes{};
  std::size_t size = 0;
};
HeaderImage headerImageOf(const std::string& nameAsStored, const ContainerHeader& header);

// Writes magic, header and the name as stored at the start of a new
// container. 0 done; 1 the writing failed.
int writeHeader(File& output, const std::string& nameAsStored, const ContainerHeader& header);

// The largest plain size a header records.
inline constexpr std::int64_t kLargestRecordedSize = 0x7FFFFFFF;

// An input whose size is known only at its end: its size (at most
// kLargestRecordedSize) and time (clamped to the field's range) put into
// the header record.
void recordSizeAndTime(ContainerHeader& header, std::int64_t size, std::int64_t time);
// What the pass completes, written into a header already at the start of
// `output`, in place; the rest of the file is left as it is: the check
// record, known once the data has gone through, or with it the size and
// time of an input whose size was known only at its end (the three fields
// lie side by side). `start`: where the container begins in `output`.
// 0 done; 1 the writing failed.
int rewriteCheckRecord(File& output, const ContainerHeader& header, std::int64_t start = 0);
int rewriteSizeTimeAndRecord(File& output, const ContainerHeader& header, std::int64_t start = 0);

enum class ReadHeaderResult { ok = 0, cannotOpen = 1, notContainer = 2 };

// Reads magic, header and stored name (its first 12 bytes are kept). A file
// that ends before its name does is not a container. A file that cannot be
// opened, or a directory, cannot be opened; `reason` then gets the system's
// words.
ReadHeaderResult readHeader(const std::string& inputPath, ContainerHeader& header, std::string& storedName,
                            std::string* reason = nullptr);
// The same from an input already open, read from where it stands, so that
// its body follows on the same handle.
ReadHeaderResult readHeader(File& input, ContainerHeader& header, std::string& storedName);

}  // namespace qeb
