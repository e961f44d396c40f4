#pragma once
// The name a decrypted file may take from its container. The stored name
// comes from the file, and the file may come from anyone: it never
// chooses a directory, never names the directory itself or its parent, and
// never puts control bytes into a file name.
#include <optional>
#include <string>
#include <string_view>

namespace qeb {

// The stored name's last element (after any '/' or '\'), without a
// character an older writer cut in two, with bytes 0x00-0x1F and 0x7F
// shown as '?', made a name this system's files can carry, and without a
// leading drive letter and colon. Nothing when that leaves "", "." or "..".
// `adapted`, when given, tells whether this system's rules changed it.
std::optional<std::string> restorableName(std::string_view storedName, bool* adapted = nullptr);

}  // namespace qeb
