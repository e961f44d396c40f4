#include <new>

#include "driver/config.hpp"
#include "driver/text_input.hpp"
#include "platform/files.hpp"
#include "platform/open_input.hpp"

namespace qeb {

namespace {

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next run of non-white characters, taken whole however long.
TextStatus readWord(TextInput& in, std::string& word) {
  word.clear();
  char c;
  TextStatus status;
  do {
    if ((status = nextChar(in, c)) != TextStatus::ok) return status;
  } while (isWhite(c));
  for (;;) {
    word.push_back(c);
    status = nextChar(in, c);
    if (status == TextStatus::error) return status;
    if (status == TextStatus::ended || isWhite(c)) return TextStatus::ok;
  }
}

}  // namespace

ListResult readListFile(const std::string& name, std::vector<std::string>& fileNames,
                        std::string* reason) {
  File file = openInput(name, reason);
  if (!file.isOpen()) return ListResult::cannotOpen;

  TextInput in(file);
  std::string word;
  try {
    for (;;) {
      switch (readWord(in, word)) {
        case TextStatus::ok: fileNames.push_back(word); break;
        case TextStatus::ended: return ListResult::read;
        case TextStatus::error:
          if (reason != nullptr) *reason = lastErrorText();
          return ListResult::readError;
      }
    }
  } catch (const std::bad_alloc&) {
    return ListResult::noMemory;
  }
}

}  // namespace qeb
