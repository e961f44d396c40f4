// A configuration file from anywhere: sections, option lines, keys and
// prompts, then every option line split and applied as the driver does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "container/run_key.hpp"
#include "container/run_options.hpp"
#include "driver/config.hpp"
#include "driver/messages.hpp"
#include "driver/options.hpp"
#include "scratch.hpp"

using namespace qeb;

namespace {

// A key text of the form #NAME reads a file, which could be a device
// without end; the key fuzz target covers that form with files of its own.
bool readsAFile(const std::string& text) { return text.find('#') != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::prepareScratch();
  const std::string path = fuzz::scratchFile("qeb.cfg", data, size);
  OptionLines lines;
  KeyList keys;
  MessageTable messages = builtInMessages();
  if (readConfig(path, lines, keys, messages) != ConfigResult::read) return 0;
  // A text the file set is held to the bound; the built-in ones may be longer.
  const MessageTable builtIn = builtInMessages();
  for (std::size_t i = 0; i < messages.slots.texts.size(); ++i)
    if (messages.slots.texts[i] != builtIn.slots.texts[i] && messages.slots.texts[i].size() > 255) __builtin_trap();
  for (int n = 1; n <= kKeyListSize; ++n)
    if (keys.has(n) && keys.entries[static_cast<std::size_t>(n)]->size() > 255) __builtin_trap();
  for (const auto& line : lines.lines) {
    if (!line || readsAFile(*line)) continue;
    Options s;
    RunKey key;
    setDefaults(s);
    std::vector<std::string> names;
    std::vector<std::string> words = splitWords(line->c_str());
    parseOptions(words, s, key.key, {&names, {}, nullptr}, messages);
  }
  return 0;
}
