// Option text from anywhere (the environment variable, an option line):
// split into words and applied, collecting names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "container/run_key.hpp"
#include "container/run_options.hpp"
#include "driver/messages.hpp"
#include "driver/options.hpp"
#include "scratch.hpp"

using namespace qeb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::prepareScratch();
  // A -k#NAME word reads a key file, which could be a device without end;
  // the key fuzz target covers that form with files of its own.
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('#') != std::string::npos) return 0;
  static const MessageTable messages = builtInMessages();
  bool unclosedQuote = false;
  std::vector<std::string> words = splitWords(text.c_str(), &unclosedQuote);
  const bool quotes = text.find('"') != std::string::npos;
  if (unclosedQuote && !quotes) __builtin_trap();
  std::size_t characters = 0;
  for (const std::string& word : words) {
    // Only quotes make an empty word ("") or one with a blank; no word
    // keeps a quote.
    if (!quotes && (word.empty() || word.find(' ') != std::string::npos)) __builtin_trap();
    if (word.find('"') != std::string::npos) __builtin_trap();
    characters += word.size();
  }
  if (characters > 256) __builtin_trap();
  // A -k value is blanked wherever it stands, and the text keeps its
  // length: of a key word only its option and letter (and quotes) remain.
  const std::string original = text.substr(0, text.find('\0'));
  std::string blanked = original;
  blankKeyValues(blanked.data());
  if (blanked.size() != original.size()) __builtin_trap();
  for (const WordSpan& span : wordSpans(original)) {
    std::string word;
    for (std::size_t i = span.begin; i < span.end; ++i)
      if (original[i] != '"') word.push_back(original[i]);
    if (word.size() < 2 || (word[0] != '-' && word[0] != '/') || (word[1] != 'k' && word[1] != 'K')) continue;
    std::size_t left = 0;
    for (std::size_t i = span.begin; i < span.end; ++i)
      if (blanked[i] != ' ' && blanked[i] != '"') ++left;
    if (left > 2) __builtin_trap();
  }
  Options s;
  RunKey key;
  setDefaults(s);
  std::vector<std::string> names;
  RunEnd end = parseOptions(words, s, key.key, {&names, {}, nullptr}, messages);
  if (end) return 0;
  if (names.size() > words.size()) __builtin_trap();
  // Whatever was accepted lies in the ranges the rest of the run relies on.
  if (s.mode != Mode::encrypt && s.mode != Mode::decrypt && s.mode != Mode::list) __builtin_trap();
  if (s.cipherMask < 1 || s.cipherMask > 7) __builtin_trap();
  if (s.chainMode < 1 || s.chainMode > 2) __builtin_trap();
  if (s.sourceDisposal != Disposal::keep && s.sourceDisposal != Disposal::remove && s.sourceDisposal != Disposal::wipe)
    __builtin_trap();
  return 0;
}
