#pragma once
// Option strings (the variable QEB, a configuration option line) as words.
// Blanks separate words (a tab is part of one); a stretch in double quotes
// belongs to its word, blanks and all, and the quotes are not part of it:
// -k"correct horse" is the word -kcorrect horse. There is no escape: a word
// holds no double quote of its own.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qeb {

// Where a word stands in its string: from its first character to one past
// its last (a closing quote included).
struct WordSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool closed = true;  // false: a quote opened in it runs to the end of the string
};

// Every word of the text, however far it reaches.
std::vector<WordSpan> wordSpans(std::string_view text);

// Splits an option string into words, their quotes removed. Only the first
// 256 characters count; a word not ended within them is dropped. No text
// gives no words. `unclosedQuote`, when given, tells whether a word within
// them holds a quote that is not closed (that word runs to the end).
std::vector<std::string> splitWords(const char* text, bool* unclosedQuote = nullptr);

// Overwrites with blanks, in place, the value of every -k word of the text
// (quoted or not, closed or not), so that the key text cannot be read
// where the text is kept.
void blankKeyValues(char* text);

}  // namespace qeb
