#include "driver/options.hpp"

#include "cipher/feal.hpp"
#include "container/key.hpp"
#include "platform/command_line.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace qeb {

namespace {

constexpr std::size_t kSplitWindow = 256;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// '/' brings in an option as '-' does, unless the system's paths start
// with '/' and the word is one.
bool isOptionWord(const std::string& word) {
  if (word.empty()) return false;
  if (word[0] == '-') return true;
  return word[0] == '/' && slashWordIsOption(word);
}

bool isEndOfOptions(const std::string& word) { return word == "--"; }

// A word that names no option and no list file.
bool isPlainWord(const std::string& word) {
  return !word.empty() && word[0] != '@' && !isOptionWord(word);
}

}  // namespace

std::vector<std::string> splitWords(const char* text) {
  std::vector<std::string> words;
  if (text == nullptr) return words;
  // Room for every word the window can hold: a growing vector would move
  // short key texts and free their old places without clearing them.
  words.reserve(kSplitWindow / 2 + 1);
  std::string_view all(text);
  std::size_t i = 0;
  while (i < all.size() && i < kSplitWindow) {
    if (all[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < all.size() && all[end] != ' ') ++end;
    // The ending blank or the end of the text must lie within the window.
    if (end >= kSplitWindow) break;
    words.emplace_back(all.substr(i, end - i));
    i = end;
  }
  return words;
}

const std::string* optionWordNamingFile(std::span<const std::string> words) {
  for (const std::string& word : words) {
    if (isEndOfOptions(word)) break;
    if (word.empty() || (word[0] != '@' && !isOptionWord(word))) continue;
    FileStatus status;
    if (linkStatus(word, status)) return &word;
  }
  return nullptr;
}

RunEnd parseOptions(std::span<const std::string> words, Options& s, Key& key,
                    std::vector<std::string>* fileNames, const MessageTable& messages) {
  bool optionsEnded = false;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (optionsEnded || (!word.empty() && word[0] != '@' && !isOptionWord(word))) {
      if (fileNames != nullptr) fileNames->push_back(word);
      continue;
    }
    if (isEndOfOptions(word)) {
      optionsEnded = true;
      continue;
    }
    if (!word.empty() && word[0] == '@') {
      s.listFile = word.substr(1);
      continue;
    }
    if (word.size() < 2) continue;  // a bare '-' or '/'
    // A view, not a copy: after -k the value is a key text.
    const std::string_view value = std::string_view(word).substr(2);
    const char third = value.empty() ? '\0' : value[0];
    switch (lower(word[1])) {
      case 'e':
      case 'd': {
        s.mode = lower(word[1]) == 'e' ? Mode::encrypt : Mode::decrypt;
        long long n = decimalValue(value);
        s.optionSet = (n >= 0 && n <= 9) ? static_cast<int>(n) : -1;
        break;
      }
      case 't': s.restoreTime = third == '+' ? 1 : 0; break;
      case 'f': s.encryptName = third == '-' ? 0 : 1; break;
      case 'm': s.verbose = third == '+' ? 1 : 0; break;
      case 's':
        s.sourceDisposal = third == '-' ? Disposal::keep : (third == '1' ? Disposal::wipe : Disposal::remove);
        break;
      case 'k': {
        KeyFileProblem problem;
        if (RunEnd end = keyOutcome(deriveKey(value, key, &problem), problem, messages)) return end;
        s.keyTextCheck = problem.empty ? KeyTextCheck::emptyKeyFile : checkKeyText(value);
        // "-k 'a phrase'": the shell made the phrase a word of its own.
        if (value.empty() && index + 1 < words.size() && isPlainWord(words[index + 1]))
          s.keyTextCheck = KeyTextCheck::emptyBeforeWord;
        ++s.keyCount;
        break;
      }
      case 'c': {
        long long n = decimalValue(value);
        if (n < 1 || n > 2) return showHelp(messages);
        s.chainMode = static_cast<std::int16_t>(n);
        break;
      }
      case 'r': {
        long long n;
        if (third == '=') {
          n = decimalValue(value.substr(1));
          if (n < 0 || n > 64) return showHelp(messages);
        } else {
          long long k = decimalValue(value);
          if (k < 0 || k > 6) return showHelp(messages);
          n = 1LL << k;
        }
        // FEAL-N has no odd round counts and no fewer than two rounds.
        if (!fealRoundsDefined(n)) return showHelp(messages);
        s.rounds = static_cast<std::int16_t>(n);
        break;
      }
      case 'o': s.outputSpec = std::string(value); break;
      case 'a': {
        long long n = decimalValue(value);
        if (n < 1 || n > 7) return showHelp(messages);
        s.cipherMask = static_cast<std::int16_t>(n);
        break;
      }
      case 'n':
        if (third == '+') {
          s.container = 1;
        } else {
          s.container = 0;
          s.restoreTime = 0;
        }
        break;
      default: break;  // unknown letters are ignored
    }
  }
  return std::nullopt;
}

}  // namespace qeb
