#include "driver/config.hpp"

#include <string_view>

#include "cipher/wipe.hpp"
#include "container/name_text.hpp"
#include "driver/text_input.hpp"
#include "platform/error_text.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/regular_input.hpp"
#include "platform/text.hpp"

namespace qeb {

namespace {

// A line is read in pieces of at most this many characters, its line end
// included; the rest of a longer line comes as the next piece.
constexpr std::size_t kLineWindow = 255;
// The '=' of an entry must stand among the line's first 50 characters.
constexpr std::size_t kEntryNameWindow = 50;

enum class Section { none, option, key, message };

enum class LineStatus { line, ended, error };

// The next piece of a line, its line end kept when it has one.
LineStatus readLine(TextInput& in, std::string& line) {
  line.clear();
  while (line.size() < kLineWindow) {
    char c;
    TextStatus status = nextChar(in, c);
    if (status == TextStatus::error) return LineStatus::error;
    if (status == TextStatus::ended) break;
    line.push_back(c);
    if (c == '\n') break;
  }
  return line.empty() ? LineStatus::ended : LineStatus::line;
}

// Replaces a stored text; the earlier one may have been a key.
void store(std::optional<std::string>& entry, std::string_view text) {
  if (entry) secureWipeString(*entry);
  entry.emplace(text);
}

template <typename Table>
void clearTable(Table& table) {
  for (auto& entry : table) {
    if (entry) secureWipeString(*entry);
    entry.reset();
  }
}

void clearTables(OptionLines& optionLines, KeyList& keyList) {
  clearTable(optionLines.lines);
  clearTable(keyList.entries);
}

// "NameN=text": N read as a decimal number after the name, the text after
// the first '=' among the line's first 50 characters. False when the line
// is no such entry or N lies outside first..last.
bool numberedEntry(std::string_view line, std::string_view name, long long first, long long last, std::size_t& number,
                   std::string_view& text) {
  if (!line.starts_with(name)) return false;
  const long long n = decimalValue(line.substr(name.size()));
  if (n < first || n > last) return false;
  const std::size_t equals = line.substr(0, kEntryNameWindow).find('=');
  if (equals == std::string_view::npos) return false;
  number = static_cast<std::size_t>(n);
  text = line.substr(equals + 1);
  return true;
}

void messageEntry(std::string_view line, MessageTable& messages) {
  static constexpr struct {
    std::string_view name;
    MessageSlot slot;
  } kPrompts[] = {
      {"MessageDefault=", kSlotKeyNumberPrompt},
      {"MessageFirst=", kSlotFirstKeyPrompt},
      {"MessageSecond=", kSlotSecondKeyPrompt},
  };
  for (const auto& prompt : kPrompts)
    if (line.starts_with(prompt.name)) {
      messages.slots[prompt.slot] = std::string(line.substr(prompt.name.size(), kPromptTextMax));
      return;
    }
}

void applyLine(std::string_view line, Section& section, OptionLines& optionLines, KeyList& keyList,
               MessageTable& messages) {
  // The text ends at a zero byte, as a line read into a string buffer does.
  line = line.substr(0, line.find('\0'));
  if (line.empty() || line.front() == ';' || line.front() == '\n') return;
  if (line.starts_with("[OPTION]")) {
    section = Section::option;
    return;
  }
  if (line.starts_with("[KEY]")) {
    section = Section::key;
    return;
  }
  if (line.starts_with("[MESSAGE]")) {
    section = Section::message;
    return;
  }
  if (line.back() == '\n') line.remove_suffix(1);

  std::size_t number = 0;
  std::string_view text;
  switch (section) {
    case Section::none: return;
    case Section::option:
      if (numberedEntry(line, "Opt", 0, kOptionLineCount - 1, number, text)) store(optionLines.lines[number], text);
      return;
    case Section::key:
      if (numberedEntry(line, "Key", 1, kKeyListSize, number, text)) store(keyList.entries[number], text);
      return;
    case Section::message: messageEntry(line, messages); return;
  }
}

}  // namespace

ConfigResult readConfig(const std::string& path, OptionLines& optionLines, KeyList& keyList, MessageTable& messages,
                        std::string* reason, bool* notUtf8) {
  clearTables(optionLines, keyList);
  if (notUtf8 != nullptr) *notUtf8 = false;
  RegularInput opened = openRegularInput(path);
  if (opened.result == RegularOpen::noSuchFile) return ConfigResult::missing;
  if (opened.result != RegularOpen::opened) {
    if (reason != nullptr) *reason = opened.reason;
    return ConfigResult::readError;
  }
  if (opened.size > static_cast<std::int64_t>(kConfigBytesMax)) {
    if (reason != nullptr) *reason = textProblemText(TextProblem::tooLarge, kConfigBytesMax);
    return ConfigResult::readError;
  }
  // Its option lines and keys steer the run: a file someone else may have
  // written is not taken.
  FileStatus opens;
  if (!opened.file.status(opens)) {
    if (reason != nullptr) *reason = errorText(opened.file.statusError());
    return ConfigResult::readError;
  }
  if (std::string untrusted = untrustedFileReason(opens); !untrusted.empty()) {
    if (reason != nullptr) *reason = untrusted + ", so it is not taken";
    return ConfigResult::readError;
  }

  TextInput in(opened.file, kConfigBytesMax);
  std::string line;
  line.reserve(kLineWindow + 1);
  Section section = Section::none;
  LineStatus status;
  // The whole text, to be judged as UTF-8 once: a piece of a long line
  // may end inside a character. It holds keys, so it is wiped.
  std::string text;
  while ((status = readLine(in, line)) == LineStatus::line) {
    if (notUtf8 != nullptr) text += line;
    applyLine(line, section, optionLines, keyList, messages);
  }
  secureWipeString(line);
  if (notUtf8 != nullptr) *notUtf8 = !isUtf8(text);
  secureWipeString(text);
  if (status == LineStatus::error) {
    if (reason != nullptr)
      *reason = in.problem == TextProblem::readFailed ? errorText(in.readError)
                                                      : textProblemText(in.problem, kConfigBytesMax);
    // The run ends; nothing of a half-read file is kept meanwhile.
    clearTables(optionLines, keyList);
    return ConfigResult::readError;
  }
  return ConfigResult::read;
}

}  // namespace qeb
