#pragma once
// The run's key and its check value: derived once (from -k, the key list
// or the prompt), fixed for the run, owned by the driver and wiped when
// the run ends.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qeb {

inline constexpr std::size_t kKeySize = 16;

using Key = std::array<std::uint8_t, kKeySize>;
using KeyCheck = std::array<std::uint8_t, 2>;

struct RunKey {
  Key key{};
  KeyCheck keyCheck{};

  RunKey() = default;
  ~RunKey();
  // The key is never copied by accident.
  RunKey(const RunKey&) = delete;
  RunKey& operator=(const RunKey&) = delete;
};

}  // namespace qeb
