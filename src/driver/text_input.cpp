#include "driver/text_input.hpp"

#include "cipher/wipe.hpp"

namespace qeb {

TextInput::~TextInput() { secureWipeObject(buffer); }

namespace {

// UTF-16 text begins with its byte-order mark, or, without one, shows a
// zero byte beside each of its first ASCII characters.
bool looksLikeUtf16(const std::uint8_t* b, std::size_t n) {
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return true;
  if (n < 4) return false;
  const bool littleEndian = b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0;
  const bool bigEndian = b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0;
  return littleEndian || bigEndian;
}

// The start of the text: a UTF-8 byte-order mark skipped, UTF-16 refused.
void lookAtStart(TextInput& in) {
  in.started = true;
  const std::uint8_t* b = in.buffer.data();
  if (in.filled >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) in.position = 3;
  else if (looksLikeUtf16(b, in.filled)) in.problem = TextProblem::utf16;
}

// Makes at least one byte available unless the file is used up.
TextStatus fill(TextInput& in) {
  if (in.problem != TextProblem::none) return TextStatus::error;
  if (in.position < in.filled) return TextStatus::ok;
  if (in.atEnd) return TextStatus::ended;
  // One byte beyond the bound is asked for, to tell a file of exactly the
  // bound from a longer one.
  std::size_t ask = in.buffer.size();
  if (in.limit - in.taken < ask) ask = static_cast<std::size_t>(in.limit - in.taken) + 1;
  ReadResult got = in.file.read(std::span<std::uint8_t>(in.buffer.data(), ask));
  in.position = 0;
  in.filled = got.count;
  in.taken += got.count;
  if (got.error) {
    in.problem = TextProblem::readFailed;
    in.readError = got.errorCode;
  } else if (in.taken > in.limit) {
    in.problem = TextProblem::tooLarge;
  } else if (got.count < ask) {
    in.atEnd = true;
  }
  if (!in.started) lookAtStart(in);
  if (in.problem != TextProblem::none) {
    // Nothing of a text that is refused is handed out.
    in.filled = in.position = 0;
    return TextStatus::error;
  }
  if (in.position < in.filled) return TextStatus::ok;
  return in.atEnd ? TextStatus::ended : fill(in);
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

std::string textProblemText(TextProblem problem, std::uint64_t byteLimit) {
  switch (problem) {
    case TextProblem::tooLarge:
      return "larger than " + std::to_string(byteLimit) + " bytes, more than such a file holds";
    case TextProblem::utf16: return "written in UTF-16; save it as UTF-8";
    case TextProblem::none:
    case TextProblem::readFailed: break;
  }
  return {};
}

}  // namespace qeb
