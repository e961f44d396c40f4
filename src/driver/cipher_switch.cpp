/*
 * Turns the text of the test switches into values and reports no error: absent or malformed text
 * leaves the caller's own value, or the cipher path already in force, as it was.
 */
#include "driver/cipher_switch.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "cipher/cipher_path.hpp"
#include "fileops/transfer_pipeline.hpp"

namespace qeb {

void applyCipherPathSwitch(const char* value) {
  if (value == nullptr) return;
  if (const std::optional<CipherPath> path = parseCipherPath(value)) selectCipherPath(*path);
}

unsigned passThreadsSwitch(const char* value, unsigned otherwise) {
  if (value == nullptr) return otherwise;
  const char* end = value + std::strlen(value);
  unsigned threads = 0;
  const auto [stop, error] = std::from_chars(value, end, threads);
  // from_chars accepts a leading number, so "4x" is refused only because stop falls short of end;
  // "0" and an overflowing number also give otherwise.
  if (error != std::errc() || stop != end || threads == 0) return otherwise;
  return std::min(threads, kMostCipherThreads);
}

std::int64_t sizeBoundSwitch(const char* value, std::int64_t bound) {
  if (value == nullptr) return bound;
  const char* end = value + std::strlen(value);
  std::int64_t lowered = 0;
  const auto [stop, error] = std::from_chars(value, end, lowered);
  if (error != std::errc() || stop != end || lowered < 0) return bound;
  return std::min(lowered, bound);
}

}  // namespace qeb
