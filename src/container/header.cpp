/*
 * Builds, writes, patches and reads the fixed-size record at the start of a container, together
 * with its stored name. buildHeader fills the record in memory and writeHeader puts it out behind
 * the magic. Once the data has gone through, recordSizeAndTime and the rewrite functions correct
 * single fields in place, without moving the name or ciphertext. readHeader goes the other way and
 * leaves the handle at the first ciphertext byte.
 */
#include "container/header.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cipher/bytes.hpp"
#include "cipher/cascade_keys.hpp"
#include "container/name_text.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/open_input.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"

namespace qeb {

namespace {

// Both limits count bytes, not characters. Their sum is kStoredNameMax, so the cap in
// headerImageOf does not shorten a length that buildHeader wrote.
constexpr std::size_t kStoredBaseMax = 8;
constexpr std::size_t kStoredExtensionMax = 4;  // the dot and three more

std::uint8_t low8(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

bool isLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Upper case byte by byte, a to z alone; a double-byte character's two
// bytes stay as they are. A UTF-8 name holds no double-byte characters.
void upperCaseName(std::string& name, bool utf8) {
  // The second byte of a double-byte character can lie in the range a to z: in 83 61 the 61 would
  // become 41 and change the character, so it is skipped. A lead byte at the very end just ends
  // the loop.
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto b = static_cast<std::uint8_t>(name[i]);
    if (!utf8 && isLeadByte(b)) {
      ++i;
      continue;
    }
    name[i] = asciiUpper(name[i]);
  }
}

}  // namespace

std::int32_t ContainerHeader::fileSize() const {
  // A field with its top bit set comes back negative: FF FF FF FF gives -1, and applyHeader passes
  // that on to the plan.
  return static_cast<std::int32_t>(load32_le(bytes.data() + header_field::fileSize));
}

std::uint32_t ContainerHeader::fileTime() const { return load32_le(bytes.data() + header_field::fileTime); }

std::string storedNameOf(const std::string& inputPath) {
  PathParts parts = splitPath(inputPath);
  std::size_t baseLength = std::min(parts.base.size(), kStoredBaseMax);
  std::size_t extensionLength = std::min(parts.extension.size(), kStoredExtensionMax);
  // A UTF-8 name is cut between characters: the field may be shorter.
  const bool utf8 = isUtf8(parts.base + parts.extension);
  if (utf8) {
    baseLength = utf8PrefixLength(parts.base, kStoredBaseMax);
    extensionLength = utf8PrefixLength(parts.extension, kStoredExtensionMax);
    // An extension that opens with a four-byte character does not fit behind the dot, which leaves
    // a length of 1.
    if (extensionLength == 1) extensionLength = 0;  // a dot alone
  }
  // For example, base "document" and extension ".html" give "DOCUMENT.HTM".
  std::string name = parts.base.substr(0, baseLength) + parts.extension.substr(0, extensionLength);
  upperCaseName(name, utf8);
  return name;
}

BuildResult buildHeader(const FileStatus& status, const std::string& inputPath, const Options& s,
                        const KeyCheck& keyCheck, ContainerHeader& header, std::string& storedName, BuildNotes& notes) {
  // Starting from zeros leaves the check record empty, which reads as no record until
  // putCheckRecord fills it.
  header = ContainerHeader{};
  auto& b = header.bytes;
  // Every header written records its key check value and sets flag bit 2.
  b[header_field::flags] = static_cast<std::uint8_t>(
      kFlagKeyCheck | kFlagBit2 | (s.restoreTime ? kFlagRestoreTime : 0) | (s.encryptName ? kFlagHiddenName : 0));
  // No round count without FEAL-N.
  b[header_field::rounds] = low8((static_cast<unsigned>(s.cipherMask) & kCipherFeal) != 0 ? s.rounds : 0);
  b[header_field::chainMode] = low8(s.chainMode);
  b[header_field::cipherMask] = low8(s.cipherMask);
  b[header_field::keyCheck] = keyCheck[0];
  b[header_field::keyCheck + 1] = keyCheck[1];
  b[header_field::byte6] = kWrittenByte6;
  b[header_field::byte7] = kWrittenByte7;

  // Keeps the low 32 bits: a size of 4294967301 is stored as 5. The tooLarge result comes at the
  // end, so the header and name are complete even then, as planEncryption needs for headerless
  // output.
  store32_le(b.data() + header_field::fileSize, static_cast<std::uint32_t>(status.size));
  const std::int64_t time = std::clamp<std::int64_t>(status.modified, 0, kLatestFileTime);
  // A time of -1 is recorded as 0 and sets the note.
  notes.timeClamped = time != status.modified;
  store32_le(b.data() + header_field::fileTime, static_cast<std::uint32_t>(time));

  storedName = storedNameOf(inputPath);
  b[header_field::nameLength] = low8(static_cast<int>(storedName.size()));
  if (status.size > std::numeric_limits<std::int32_t>::max()) return BuildResult::tooLarge;
  return BuildResult::ok;
}

HeaderImage headerImageOf(const std::string& nameAsStored, const ContainerHeader& header) {
  HeaderImage image;
  std::memcpy(image.bytes.data(), kMagic, kMagicSize);
  std::memcpy(image.bytes.data() + kMagicSize, header.bytes.data(), kHeaderSize);
  // The length comes from the header, not from the string, so `nameAsStored` must hold at least
  // that many bytes. An enciphered name therefore has to be as long as the plain one that was
  // counted.
  const std::size_t nameLength = std::min<std::size_t>(header.nameLength(), kStoredNameMax);
  std::memcpy(image.bytes.data() + kNameOffset, nameAsStored.data(), nameLength);
  image.size = kNameOffset + nameLength;
  return image;
}

int writeHeader(File& out, const std::string& nameAsStored, const ContainerHeader& header) {
  const HeaderImage image = headerImageOf(nameAsStored, header);
  // A short write counts as a failure.
  return out.write(std::span<const std::uint8_t>(image.bytes.data(), image.size)) == image.size ? 0 : 1;
}

// Out-of-range values go to the nearest end: a size of 3000000000 is recorded as 2147483647.
// Changes memory only; rewriteSizeTimeAndRecord puts it in the file.
void recordSizeAndTime(ContainerHeader& header, std::int64_t size, std::int64_t time) {
  auto& b = header.bytes;
  store32_le(b.data() + header_field::fileSize,
             static_cast<std::uint32_t>(std::clamp<std::int64_t>(size, 0, kLargestRecordedSize)));
  store32_le(b.data() + header_field::fileTime,
             static_cast<std::uint32_t>(std::clamp<std::int64_t>(time, 0, kLatestFileTime)));
}

namespace {

// `first` and `end` are offsets within the header record, `end` exclusive; the magic's 5 bytes are
// added here. The check record at 16 thus lands at file offset 21 from `start`.
int rewriteFields(File& out, const ContainerHeader& header, std::int64_t start, std::size_t first, std::size_t end) {
  const std::span<const std::uint8_t> bytes(header.bytes.data() + first, end - first);
  return out.writeAt(start + static_cast<std::int64_t>(kMagicSize + first), bytes) == bytes.size() ? 0 : 1;
}

}  // namespace

int rewriteCheckRecord(File& out, const ContainerHeader& header, std::int64_t start) {
  return rewriteFields(out, header, start, header_field::checkRecord, header_field::checkRecord + 4);
}

int rewriteSizeTimeAndRecord(File& out, const ContainerHeader& header, std::int64_t start) {
  static_assert(header_field::fileTime == header_field::fileSize + 4 &&
                header_field::checkRecord == header_field::fileTime + 4);
  // One write of 12 bytes, record offsets 8 to 19, which is why the fields must be adjacent. All
  // three must be final in `header` beforehand.
  return rewriteFields(out, header, start, header_field::fileSize, header_field::checkRecord + 4);
}

ReadHeaderResult readHeader(const std::string& inputPath, ContainerHeader& header, std::string& storedName,
                            std::string* reason) {
  File in = openInput(inputPath, reason);
  if (!in.isOpen()) return ReadHeaderResult::cannotOpen;
  return readHeader(in, header, storedName);
}

ReadHeaderResult readHeader(File& in, ContainerHeader& header, std::string& storedName) {
  std::uint8_t start[kNameOffset];
  ReadResult got = in.read(start);
  if (got.count < kMagicSize || std::memcmp(start, kMagic, kMagicSize) != 0) return ReadHeaderResult::notContainer;
  if (got.count < kNameOffset) return ReadHeaderResult::notContainer;
  // The header is filled before the name is known to be complete, so a file cut off inside its
  // name returns notContainer with `header` already changed and `storedName` not.
  std::memcpy(header.bytes.data(), start + kMagicSize, kHeaderSize);
  // 255 is the most a one-byte length can ask for, so any header fits.
  std::uint8_t name[255];
  std::size_t nameLength = header.nameLength();
  // The full name is read even where just 12 bytes are kept, so that the ciphertext follows on the
  // handle. With a length of 40, it starts 66 bytes after the container's beginning.
  got = in.read(std::span<std::uint8_t>(name, nameLength));
  if (got.count < nameLength) return ReadHeaderResult::notContainer;
  storedName.assign(reinterpret_cast<const char*>(name), std::min(nameLength, kStoredNameMax));
  return ReadHeaderResult::ok;
}

}  // namespace qeb
