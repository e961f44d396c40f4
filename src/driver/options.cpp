#include "driver/options.hpp"

#include "cipher/feal.hpp"
#include "container/key.hpp"
#include "platform/command_line.hpp"
#include "platform/file_status.hpp"
#include "platform/text.hpp"

namespace qeb {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// '/' brings in an option as '-' does, unless the system's paths start
// with '/' and the word is one.
// A '-' alone is a file word: standard input.
bool isOptionWord(const std::string& word) {
  if (word.empty() || word == kStandardInputWord) return false;
  if (word[0] == '-') return true;
  return word[0] == '/' && slashWordIsOption(word);
}

bool isEndOfOptions(const std::string& word) { return word == "--"; }

// A word that names no option and no list file.
bool isPlainWord(const std::string& word) { return !word.empty() && word[0] != '@' && !isOptionWord(word); }

}  // namespace

const std::string* optionWordNamingFile(std::span<const std::string> words) {
  for (const std::string& word : words) {
    if (isEndOfOptions(word)) break;
    if (word.empty() || (word[0] != '@' && !isOptionWord(word))) continue;
    FileStatus status;
    if (linkStatus(word, status)) return &word;
  }
  return nullptr;
}

namespace {

// A number as an option value: an optional sign and at least one digit,
// nothing else.
bool isNumber(std::string_view value) {
  std::size_t i = (!value.empty() && (value[0] == '+' || value[0] == '-')) ? 1 : 0;
  if (i == value.size()) return false;
  for (; i < value.size(); ++i)
    if (value[i] < '0' || value[i] > '9') return false;
  return true;
}

bool isSwitchValue(std::string_view value) { return value.empty() || value == "+" || value == "-"; }

bool isHelpWord(const std::string& word) {
  if (word == "--help") return true;
  return word.size() == 2 && isOptionWord(word) && (lower(word[1]) == 'h' || word[1] == '?');
}

// The word as a message names it: control bytes masked, and the source
// when it is not the command line.
std::string subjectOf(const std::string& word, std::string_view origin) {
  std::string subject = withControlBytesMasked(word);
  if (!origin.empty()) {
    subject += " (in ";
    subject += withControlBytesMasked(origin);
    subject += ")";
  }
  return subject;
}

}  // namespace

Request helpOrVersionRequest(std::span<const std::string> words) {
  for (const std::string& word : words) {
    if (isEndOfOptions(word)) break;
    if (isHelpWord(word)) return Request::help;
    if (word == "--version") return Request::version;
  }
  return Request::none;
}

RunEnd parseOptions(std::span<const std::string> words, Options& s, Key& key, const OptionPass& pass,
                    const MessageTable& messages) {
  const bool tells = pass.fileNames != nullptr;
  bool optionsEnded = false;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (optionsEnded || (word.empty() || (word[0] != '@' && !isOptionWord(word)))) {
      if (pass.fileNames != nullptr) pass.fileNames->push_back(word);
      continue;
    }
    if (isEndOfOptions(word)) {
      optionsEnded = true;
      continue;
    }
    if (!word.empty() && word[0] == '@') {
      if (tells && pass.listWord != nullptr) {
        if (*pass.listWord) showNotice(messages, kSlotListFileDropped, **pass.listWord);
        *pass.listWord = subjectOf(word, pass.origin);
      }
      s.listFile = word.substr(1);
      continue;
    }
    // Where paths start with '/', such a word may have been meant as one.
    const std::string_view hint = word[0] == '/' ? std::string_view(messages.slots[kSlotRootedWordHint]) : "";
    // A word that is no option of this version: a mistake on the command
    // line, where nothing may be done on a guess; stored option lines and
    // QEB values may carry letters of other versions, which stay ignored,
    // but not silently.
    auto unknown = [&]() -> RunEnd {
      if (pass.commandLine)
        return refuseCommandLine(messages, kSlotNoSuchOptionRefused, subjectOf(word, pass.origin), hint);
      if (tells) showNotice(messages, kSlotNoSuchOption, subjectOf(word, pass.origin), hint);
      return std::nullopt;
    };
    if (word.size() < 2 || (word[0] == '-' && word[1] == '-')) {
      // A bare '/', or a long word: --help and --version are asked for
      // before any pass, and only on the command line.
      if (!pass.commandLine && (word == "--help" || word == "--version")) {
        if (tells) showNotice(messages, kSlotHelpOnlyOnCommandLine, subjectOf(word, pass.origin));
        continue;
      }
      if (pass.commandLine && (word == "--help" || word == "--version")) continue;
      // A stored setting that turned every directory word into its whole
      // tree would reach files nobody named, -s wiping them.
      if (word == "--recursive") {
        if (pass.commandLine) s.recursive = true;
        else if (tells) showNotice(messages, kSlotRecursiveOnlyOnCommandLine, subjectOf(word, pass.origin));
        continue;
      }
      if (RunEnd end = unknown()) return end;
      continue;
    }
    if (isHelpWord(word)) {
      if (tells && !pass.commandLine) showNotice(messages, kSlotHelpOnlyOnCommandLine, subjectOf(word, pass.origin));
      continue;
    }
    // A view, not a copy: after -k the value is a key text.
    const std::string_view value = std::string_view(word).substr(2);
    const char third = value.empty() ? '\0' : value[0];
    // The end of the run for a value the option does not take.
    auto refuse = [&](MessageSlot slot) -> RunEnd {
      return refuseCommandLine(messages, slot, subjectOf(word, pass.origin), hint);
    };
    switch (lower(word[1])) {
      case 'e':
      case 'd': {
        if (!value.empty() && !isNumber(value)) return refuse(kSlotValuesOptionSet);
        s.mode = lower(word[1]) == 'e' ? Mode::encrypt : Mode::decrypt;
        long long n = decimalValue(value);
        s.optionSet = (n >= 0 && n <= 9) ? static_cast<int>(n) : -1;
        break;
      }
      case 't':
        if (!isSwitchValue(value)) return refuse(kSlotValuesTime);
        s.restoreTime = third == '+';
        break;
      case 'f':
        if (!isSwitchValue(value)) return refuse(kSlotValuesName);
        s.encryptName = third != '-';
        break;
      case 'm':
        if (!isSwitchValue(value)) return refuse(kSlotValuesQuiet);
        s.verbose = third == '+';
        break;
      case 's':
        if (!(value.empty() || value == "-" || value == "1" || value == "2")) return refuse(kSlotValuesDisposal);
        s.sourceDisposal = third == '-' ? Disposal::keep : (third == '1' ? Disposal::wipe : Disposal::remove);
        break;
      case 'k': {
        s.keyStreamText.reset();
        if (keyTextNamesStream(value)) {
          // Read once, when the run knows its inputs: -k#/dev/stdin must
          // not take the data of an input that is standard input.
          s.keyStreamText = std::string(value);
          s.keyTextCheck = KeyTextCheck::sound;
          ++s.keyCount;
          break;
        }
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
        const long long n = isNumber(value) ? decimalValue(value) : 0;
        if (n < 1 || n > 2) return refuse(kSlotValuesChaining);
        s.chainMode = static_cast<std::int16_t>(n);
        s.ciphersChosen = true;
        break;
      }
      case 'r': {
        long long n = 0;
        if (third == '=') {
          if (isNumber(value.substr(1))) n = decimalValue(value.substr(1));
          if (n < 0 || n > 64) n = 0;
        } else if (isNumber(value)) {
          const long long k = decimalValue(value);
          n = (k >= 0 && k <= 6) ? 1LL << k : 0;
        }
        // FEAL-N has no odd round counts and no fewer than two rounds.
        if (!fealRoundsDefined(n)) return refuse(kSlotValuesRounds);
        s.rounds = static_cast<std::int16_t>(n);
        break;
      }
      case 'o':
        // "-o out.QEB": the shell made the path a word of its own, which
        // would be taken as a file to treat.
        if (value.empty() && index + 1 < words.size() && isPlainWord(words[index + 1])) {
          return refuseCommandLine(messages, kSlotOutputAfterBareO, subjectOf(word, pass.origin));
        }
        s.outputSpec = std::string(value);
        break;
      case 'a': {
        const long long n = isNumber(value) ? decimalValue(value) : 0;
        if (n < 1 || n > 7) return refuse(kSlotValuesCiphers);
        s.cipherMask = static_cast<std::int16_t>(n);
        s.ciphersChosen = true;
        break;
      }
      case 'n':
        if (!isSwitchValue(value)) return refuse(kSlotValuesHeader);
        if (third == '+') {
          s.container = true;
        } else {
          s.container = false;
          s.restoreTime = false;
        }
        break;
      default:
        if (RunEnd end = unknown()) return end;
        break;
    }
  }
  return std::nullopt;
}

}  // namespace qeb
