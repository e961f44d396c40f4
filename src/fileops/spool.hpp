#pragma once
// Ciphertext held back until the container's header can go before it: an
// output that is written once from its start (standard output, a FIFO)
// gets the header, which records the size, only when an input of unknown
// size has ended. Held in memory up to a bound, beyond it in an unnamed
// scratch file that only its owner may read. Only ciphertext ever comes
// here.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file.hpp"

namespace qeb {

// What is held in memory before the scratch file takes the rest.
inline constexpr std::size_t kSpoolMemoryBytes = 16u << 20;

class CiphertextSpool {
 public:
  // The scratch file, when one is needed, goes into `scratchDirectory`.
  CiphertextSpool(std::string scratchDirectory, std::size_t memoryBytes = kSpoolMemoryBytes);

  // The number of bytes held; fewer than given: no room for them.
  std::size_t write(std::span<const std::uint8_t> data);
  // All bytes held, in order, to `out`, those of the scratch file moved by
  // the system where it can, else through `buffer`; false when a write
  // fell short.
  bool copyTo(File& out, std::span<std::uint8_t> buffer);
  std::int64_t size() const { return static_cast<std::int64_t>(memory_.size()) + overflowBytes_; }
  // The system's words for the last write that fell short, taken when it
  // did (the scratch file that could not be made, or its write).
  const std::string& failure() const { return failure_; }

 private:
  std::string scratchDirectory_;
  std::size_t memoryBytes_;
  std::vector<std::uint8_t> memory_;
  File overflow_;
  std::int64_t overflowBytes_ = 0;
  std::string failure_;
};

}  // namespace qeb
