// A container from anywhere: the header reader, the listing, the name
// cipher, and the decryption that follows, with and without a header.
// The key is fixed and the key check comparison is left out on purpose,
// so that every header that reads reaches the cipher pass.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "cipher/cascade.hpp"
#include "cipher/feal.hpp"
#include "container/header.hpp"
#include "container/key.hpp"
#include "container/keycheck.hpp"
#include "container/listing.hpp"
#include "container/settings.hpp"
#include "fileops/pass.hpp"
#include "platform/file.hpp"
#include "scratch.hpp"

namespace {

using namespace qeb;

CascadeKeys decryptionKeys(const Settings& s) {
  return CascadeKeys(s.key, s.rounds, static_cast<unsigned>(s.cipherMask), CascadeDirection::decrypt);
}

void decryptWithHeader(const std::string& input, const std::string& output, ChunkBuffer& chunk) {
  ContainerHeader header;
  std::string storedName;
  File in(input, OpenMode::read);
  if (readHeader(in, header, storedName) != ReadHeaderResult::ok) return;
  if (storedName.size() > kStoredNameMax) __builtin_trap();
  listLine(header, storedName);

  Settings s;
  setDefaults(s);
  s.mode = kModeDecrypt;
  s.verbose = 0;
  deriveKey("a fixed fuzzing key", s.key);
  const unsigned mask = header.cipherMask();
  // The driver refuses these before any schedule is built.
  if ((mask == 0 || (mask & kCipherFeal) != 0) && !fealRoundsDefined(header.rounds())) return;
  applyHeader(s, header);
  if (s.cipherMask == 0) s.cipherMask = kCipherFeal;
  std::string plainName = s.encryptName == 1 ? cryptName(s.key, storedName) : storedName;
  if (plainName.size() != storedName.size()) __builtin_trap();
  {
    File out(output, OpenMode::create);
    const PassResult result = cipherPass(s, decryptionKeys(s), in, out, chunk);
    if (result != PassResult::done && result != PassResult::shortBody) return;
  }
  // Never more than the body held, rounded up to whole blocks.
  const auto body = std::filesystem::file_size(input) - static_cast<std::uintmax_t>(s.dataOffset);
  const auto written = std::filesystem::file_size(output);
  if (written > (body + 7) / 8 * 8) __builtin_trap();
  // Nor beyond the size the header records.
  if (s.fileSize <= 0 ? written != 0 : written > static_cast<std::uintmax_t>(s.fileSize)) __builtin_trap();
}

void decryptHeaderless(const std::string& input, const std::string& output, ChunkBuffer& chunk,
                       std::uint8_t choice) {
  Settings s;
  setDefaults(s);
  s.mode = kModeDecrypt;
  s.container = 0;
  s.verbose = 0;
  s.cipherMask = static_cast<std::int16_t>(choice & 7);
  s.chainMode = static_cast<std::int16_t>(1 + ((choice >> 3) & 1));
  deriveKey("=00112233445566778899aabbccddeeff", s.key);
  if (statPlainFile(input, s) != 0) return;
  File in(input, OpenMode::read);
  File out(output, OpenMode::create);
  // Now and then as a pipe would give it: its end found by reading ahead.
  if (cipherPass(s, decryptionKeys(s), in, out, chunk, (choice & 0x10) == 0) != PassResult::done) return;
  out.close();
  // Never more than was deciphered.
  if (std::filesystem::file_size(output) > std::filesystem::file_size(input)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qeb::fuzz::prepareScratch();
  static ChunkBuffer chunk;
  const std::string input = qeb::fuzz::scratchFile("input", data, size);
  const std::string output = qeb::fuzz::scratchPath("output");
  decryptWithHeader(input, output, chunk);
  decryptHeaderless(input, output, chunk, size > 0 ? data[size - 1] : 0);
  return 0;
}
