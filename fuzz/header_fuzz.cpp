// A container from anywhere: the header reader, the listing, the name
// cipher, and the decryption that follows, with and without a header.
// The key is fixed and the key check comparison is left out on purpose,
// so that every header that reads reaches the cipher pass.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "container/file_plan.hpp"
#include "container/header.hpp"
#include "container/key.hpp"
#include "container/listing.hpp"
#include "fileops/pass.hpp"
#include "platform/file.hpp"
#include "scratch.hpp"

namespace {

using namespace qeb;

// The options of a decrypting run as the defaults give them, progress off.
Options decryptingOptions() {
  Options options;
  setDefaults(options);
  options.mode = Mode::decrypt;
  options.verbose = false;
  return options;
}

void decryptWithHeader(const std::string& input, const std::string& output, TransferBuffers& chunk) {
  ContainerHeader header;
  std::string storedName;
  File in(input, OpenMode::read);
  if (readHeader(in, header, storedName) != ReadHeaderResult::ok) return;
  if (storedName.size() > kStoredNameMax) __builtin_trap();
  listLine(header, storedName);

  const Options options = decryptingOptions();
  RunKey key;
  deriveKey("a fixed fuzzing key", key.key);
  FilePlan plan;
  // Refused as the driver refuses it, before any schedule is built.
  if (planDecryption(options, key.key, header, storedName, plan) != PlanResult::ok) return;
  if (plan.shownName.size() != storedName.size()) __builtin_trap();
  {
    File out(output, OpenMode::create);
    const PassResult result = cipherPass(plan, cascadeKeysFor(plan, key.key), in, out, chunk, PassSetup{});
    if (result != PassResult::done && result != PassResult::shortBody) return;
  }
  // Never more than the body held, rounded up to whole blocks.
  const auto body = std::filesystem::file_size(input) - static_cast<std::uintmax_t>(kNameOffset + header.nameLength());
  const auto written = std::filesystem::file_size(output);
  if (written > (body + 7) / 8 * 8) __builtin_trap();
  // Nor beyond the size the header records.
  if (plan.fileSize <= 0 ? written != 0 : written > static_cast<std::uintmax_t>(plan.fileSize)) __builtin_trap();
}

void decryptHeaderless(const std::string& input, const std::string& output, TransferBuffers& chunk,
                       std::uint8_t choice) {
  Options options = decryptingOptions();
  options.container = false;
  options.cipherMask = static_cast<std::int16_t>(choice & 7);
  options.chainMode = static_cast<std::int16_t>(1 + ((choice >> 3) & 1));
  RunKey key;
  deriveKey("=00112233445566778899aabbccddeeff", key.key);
  File in(input, OpenMode::read);
  FileStatus status;
  if (!in.isOpen() || !in.status(status)) return;
  FilePlan plan;
  statPlainFile(options, status, plan);
  File out(output, OpenMode::create);
  // Now and then as a pipe would give it: its end found by reading ahead.
  PassSetup setup;
  setup.inputSizeKnown = (choice & 0x10) == 0;
  if (cipherPass(plan, cascadeKeysFor(plan, key.key), in, out, chunk, setup) != PassResult::done) return;
  out.close();
  // Never more than was deciphered.
  if (std::filesystem::file_size(output) > std::filesystem::file_size(input)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qeb::fuzz::prepareScratch();
  static TransferBuffers chunk;
  const std::string input = qeb::fuzz::scratchFile("input", data, size);
  const std::string output = qeb::fuzz::scratchPath("output");
  decryptWithHeader(input, output, chunk);
  decryptHeaderless(input, output, chunk, size > 0 ? data[size - 1] : 0);
  return 0;
}
