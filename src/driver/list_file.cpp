#include <limits>
#include <new>

#include "driver/config.hpp"
#include "driver/text_input.hpp"
#include "platform/error_text.hpp"
#include "platform/regular_input.hpp"
#include "platform/text.hpp"

namespace qeb {

namespace {

enum class WordStatus { ok, ended, error, tooLong, unclosedQuote };

// The next word, up to `longest` characters: a run of non-white characters,
// in which a stretch in double quotes keeps its blanks and tabs (the quotes
// are not part of the word). A quote closes on its own line.
WordStatus readWord(TextInput& in, std::string& word, std::size_t longest) {
  word.clear();
  char c;
  TextStatus status;
  do {
    if ((status = nextChar(in, c)) == TextStatus::error) return WordStatus::error;
    if (status == TextStatus::ended) return WordStatus::ended;
  } while (isCSpace(c));
  bool quoted = false;
  for (;;) {
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && (c == '\n' || c == '\r')) {
      return WordStatus::unclosedQuote;
    } else {
      if (word.size() == longest) return WordStatus::tooLong;
      word.push_back(c);
    }
    status = nextChar(in, c);
    if (status == TextStatus::error) return WordStatus::error;
    if (status == TextStatus::ended) return quoted ? WordStatus::unclosedQuote : WordStatus::ok;
    if (!quoted && isCSpace(c)) return WordStatus::ok;
  }
}

}  // namespace

ListResult readListFile(const std::string& name, std::vector<std::string>& fileNames, std::string* reason) {
  RegularInput opened = openRegularInput(name);
  if (opened.result != RegularOpen::opened) {
    if (reason != nullptr) *reason = opened.reason;
    return opened.result == RegularOpen::notRegular && !opened.directory ? ListResult::refused : ListResult::cannotOpen;
  }

  // A list may be as long as the disk holds; only each word is bounded.
  TextInput in(opened.file, std::numeric_limits<std::uint64_t>::max());
  const std::size_t longest = longestPathBytes();
  const std::size_t before = fileNames.size();
  std::string word;
  try {
    for (;;) {
      switch (readWord(in, word, longest)) {
        case WordStatus::ok: fileNames.push_back(word); break;
        case WordStatus::ended: return ListResult::read;
        case WordStatus::unclosedQuote:
          if (reason != nullptr) *reason = "holds a double quote that is not closed on its line";
          fileNames.resize(before);
          return ListResult::refused;
        case WordStatus::tooLong:
          if (reason != nullptr)
            *reason = "holds a word longer than " + std::to_string(longest) + " bytes, longer than any path";
          fileNames.resize(before);
          return ListResult::refused;
        case WordStatus::error:
          if (in.problem != TextProblem::readFailed) {
            if (reason != nullptr) *reason = textProblemText(in.problem, in.limit);
            fileNames.resize(before);
            return ListResult::refused;
          }
          if (reason != nullptr) *reason = errorText(in.readError);
          return ListResult::readError;
      }
    }
  } catch (const std::bad_alloc&) {
    return ListResult::noMemory;
  }
}

}  // namespace qeb
