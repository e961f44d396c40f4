#include <new>

#include "driver/config.hpp"
#include "driver/text_input.hpp"
#include "platform/file.hpp"

namespace qeb {

namespace {

// What one list file may bring in: names, and bytes counted as the
// length of each name plus 3.
constexpr std::size_t kListNamesMax = 512;
constexpr std::size_t kListBudget = 4096;
constexpr std::size_t kListCostPerName = 3;

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

enum class WordStatus { word, ended, tooLong };

// The next run of non-white characters. A name is taken whole, however
// long; reading stops early (tooLong) once it is longer than `limit`,
// since such a name cannot be taken anyway.
WordStatus readWord(TextInput& in, std::string& word, std::size_t limit) {
  word.clear();
  char c;
  // A read error ends the names like the end of the file.
  do {
    if (nextChar(in, c) != TextStatus::ok) return WordStatus::ended;
  } while (isWhite(c));
  for (;;) {
    if (word.size() == limit) return WordStatus::tooLong;
    word.push_back(c);
    if (nextChar(in, c) != TextStatus::ok || isWhite(c)) return WordStatus::word;
  }
}

}  // namespace

ListResult readListFile(const std::string& name, std::vector<std::string>& fileNames) {
  File file(name, OpenMode::read);
  if (!file.isOpen()) return ListResult::cannotOpen;

  TextInput in(file);
  std::size_t total = 0;
  std::string word;
  try {
    for (std::size_t taken = 0; taken < kListNamesMax; ++taken) {
      const std::size_t room = kListBudget - total;
      const std::size_t longest = room > kListCostPerName ? room - kListCostPerName : 0;
      WordStatus status = readWord(in, word, longest);
      if (status == WordStatus::ended) return ListResult::read;
      if (status == WordStatus::tooLong) return ListResult::overBudget;
      total += word.size() + kListCostPerName;
      fileNames.push_back(word);
    }
  } catch (const std::bad_alloc&) {
    // The names taken so far stay.
    return ListResult::noMemory;
  }
  return ListResult::read;
}

}  // namespace qeb
