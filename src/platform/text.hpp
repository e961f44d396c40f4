#pragma once
// Small text helpers that several rooms share: the C library's white
// space and decimal reading, control bytes made harmless for a terminal,
// and text to standard error.
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace qeb {

// White space as the C library's classification has it.
constexpr bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal number read the way the C library reads one: leading white
// space, an optional sign, digits up to the first non-digit; no digits
// give 0. Values beyond the range saturate.
constexpr long long decimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

// The letters a to z as A to Z; every other byte as it is.
constexpr char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// The letters A to Z as a to z; every other byte as it is.
constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A byte below 0x20 or DEL: it would reach a terminal as a command.
constexpr bool isControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The text with every control byte shown as '?'.
inline std::string withControlBytesMasked(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (isControlByte(c)) c = '?';
  return shown;
}

inline void writeError(std::string_view text) { writeText(stderr, text); }

}  // namespace qeb
