#pragma once
// A text file read character by character through a buffer of our own
// (File itself does not buffer). A line end written as CR LF arrives as one
// '\n', as text mode delivers it on the systems such files come from; a CR
// anywhere else is an ordinary character.
//
// Configuration lines may carry key texts, so the buffer is wiped when the
// input goes out of scope.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/file.hpp"

namespace qeb {

struct TextInput {
  explicit TextInput(File& source) : file(source) {}
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  File& file;
  std::array<std::uint8_t, 4096> buffer{};
  std::size_t position = 0;
  std::size_t filled = 0;
  bool atEnd = false;   // the file has handed over its last byte
  bool failed = false;  // reading stopped on an error, not at the end
};

enum class TextStatus { ok, ended, error };

// The next character. `ended` only at the true end of the file; `error`
// when reading failed before it.
TextStatus nextChar(TextInput& in, char& c);

}  // namespace qeb
