#include "driver/text_input.hpp"

#include "cipher/wipe.hpp"

namespace qeb {

TextInput::~TextInput() { secureWipeObject(buffer); }

namespace {

// Makes at least one byte available unless the file is used up.
TextStatus fill(TextInput& in) {
  if (in.position < in.filled) return TextStatus::ok;
  if (in.failed) return TextStatus::error;
  if (in.atEnd) return TextStatus::ended;
  ReadResult got = in.file.read(in.buffer);
  in.position = 0;
  in.filled = got.count;
  if (got.error) in.failed = true;
  else if (got.count < in.buffer.size()) in.atEnd = true;
  if (in.filled > 0) return TextStatus::ok;
  return in.failed ? TextStatus::error : TextStatus::ended;
}

}  // namespace

TextStatus nextChar(TextInput& in, char& c) {
  TextStatus status = fill(in);
  if (status != TextStatus::ok) return status;
  c = static_cast<char>(in.buffer[in.position++]);
  if (c != '\r') return TextStatus::ok;
  status = fill(in);
  if (status == TextStatus::error) return status;
  if (status == TextStatus::ok && in.buffer[in.position] == '\n') {
    ++in.position;
    c = '\n';
  }
  return TextStatus::ok;
}

}  // namespace qeb
