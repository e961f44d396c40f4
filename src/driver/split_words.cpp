#include "driver/split_words.hpp"

#include <cstring>

namespace qeb {

namespace {

constexpr std::size_t kSplitWindow = 256;
constexpr char kQuote = '"';

bool isKeyLetter(char option, char letter) {
  return (option == '-' || option == '/') && (letter == 'k' || letter == 'K');
}

}  // namespace

std::vector<WordSpan> wordSpans(std::string_view text) {
  std::vector<WordSpan> spans;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    WordSpan span{i, i, true};
    bool quoted = false;
    for (; i < text.size() && (quoted || text[i] != ' '); ++i)
      if (text[i] == kQuote) quoted = !quoted;
    span.end = i;
    span.closed = !quoted;
    spans.push_back(span);
  }
  return spans;
}

std::vector<std::string> splitWords(const char* text, bool* unclosedQuote) {
  std::vector<std::string> words;
  if (unclosedQuote != nullptr) *unclosedQuote = false;
  if (text == nullptr) return words;
  // Room for every word the window can hold: a growing vector would move
  // short key texts and free their old places without clearing them.
  words.reserve(kSplitWindow / 2 + 1);
  const std::string_view all(text);
  for (const WordSpan& span : wordSpans(all.substr(0, std::min(all.size(), kSplitWindow + 1)))) {
    // The ending blank or the end of the text must lie within the window.
    if (span.begin >= kSplitWindow || span.end >= kSplitWindow) break;
    if (!span.closed && unclosedQuote != nullptr) *unclosedQuote = true;
    std::string& word = words.emplace_back();
    word.reserve(span.end - span.begin);
    for (std::size_t i = span.begin; i < span.end; ++i)
      if (all[i] != kQuote) word.push_back(all[i]);
  }
  return words;
}

void blankKeyValues(char* text) {
  if (text == nullptr) return;
  const std::string_view all(text);
  for (const WordSpan& span : wordSpans(all)) {
    // The word's first two characters, quotes passed over, and where its
    // value starts.
    char firstTwo[2] = {0, 0};
    std::size_t seen = 0;
    std::size_t value = span.begin;
    for (; value < span.end && seen < 2; ++value)
      if (text[value] != kQuote) firstTwo[seen++] = text[value];
    if (seen < 2 || !isKeyLetter(firstTwo[0], firstTwo[1])) continue;
    std::memset(text + value, ' ', span.end - value);
  }
}

}  // namespace qeb
