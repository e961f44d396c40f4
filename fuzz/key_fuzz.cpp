// Key texts from anywhere, in all four forms: the key derivation, the key
// check value and the name cipher under the key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "container/key.hpp"
#include "container/keycheck.hpp"
#include "scratch.hpp"

using namespace qeb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::prepareScratch();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The key-file form: the bytes after '#' name a file, which could
  // be a device without end.
  // The file is made here from the same input instead.
  std::string keyFile;
  if (!text.empty() && text.front() == '#') {
    keyFile = "#" + fuzz::scratchFile("key.bin", data, size);
    text = keyFile;
  }
  Key key;
  key.fill(0xA5);
  if (deriveKey(text, key) != KeyResult::ok) __builtin_trap();
  Key again;
  again.fill(0x5A);
  if (deriveKey(text, again) != KeyResult::ok || again != key) __builtin_trap();
  std::array<std::uint8_t, 2> check{};
  makeKeyCheck(key, check);
  const std::string name(text.substr(0, 12));
  const std::string hidden = cryptName(key, name);
  if (hidden.size() != name.size() || cryptName(key, hidden) != name) __builtin_trap();
  return 0;
}
