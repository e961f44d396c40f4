#pragma once
// A text file read character by character through a buffer of our own
// (File itself does not buffer). A line end written as CR LF arrives as one
// '\n', as text mode delivers it on the systems such files come from; a CR
// anywhere else is an ordinary character.
//
// Editors may begin a text with a UTF-8 byte-order mark: it is no part of
// the text and is skipped. A text in UTF-16 (a byte-order mark for either
// byte order, or every other byte zero at the start) is refused rather
// than read as noise.
//
// Configuration lines may carry key texts, so the buffer is wiped when the
// input goes out of scope.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.hpp"

namespace qeb {

enum class TextProblem {
  none,
  readFailed,  // the system's reason is the input's readError
  tooLarge,    // more bytes than the input's bound
  utf16,       // written in UTF-16
};

struct TextInput {
  // At most `byteLimit` bytes are taken from the file; one more is a
  // tooLarge error.
  TextInput(File& source, std::uint64_t byteLimit) : file(source), limit(byteLimit) {}
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  File& file;
  std::uint64_t limit;
  std::uint64_t taken = 0;  // bytes read from the file so far
  std::array<std::uint8_t, 4096> buffer{};
  std::size_t position = 0;
  std::size_t filled = 0;
  bool started = false;                     // the start of the text has been looked at
  bool atEnd = false;                       // the file has handed over its last byte
  TextProblem problem = TextProblem::none;  // reading stopped on this, not at the end
  int readError = 0;                        // with readFailed: the system's reason
};

enum class TextStatus { ok, ended, error };

// The next character. `ended` only at the true end of the file; `error`
// when reading stopped before it, for the reason in `in.problem`.
TextStatus nextChar(TextInput& in, char& c);

// Words for a problem other than readFailed, for messages.
std::string textProblemText(TextProblem problem, std::uint64_t byteLimit);

}  // namespace qeb
