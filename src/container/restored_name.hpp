#pragma once
// The name a decrypted file may take from its container. The stored name
// comes from the file, and the file may come from anyone: it never
// chooses a directory, never names the directory itself or its parent, and
// never puts control bytes into a file name.
#include <optional>
#include <string>
#include <string_view>

namespace qeb {

// The stored name's last element (after this system's last separator: '/'
// on POSIX, where "C:X.TXT" and "A\B" are names as they stand, '/' or '\'
// on Windows), without a character an older writer cut in two, with bytes
// 0x00-0x1F and 0x7F shown as '?', and made a name this system's files can
// carry. Nothing when that leaves "", "." or "..". `adapted`, when given,
// tells whether this system's rules changed it.
std::optional<std::string> restorableName(std::string_view storedName, bool* adapted = nullptr);

// The long name that the container's own name gives back. The stored name
// holds the 8.3 form only, the container's name the whole base name: the
// container's base name joined with the stored name's extension is the
// file's name when it is a name whose stored form is exactly the stored
// name (`storedName` plain, deciphered when it was hidden). Its extension
// is then in lower case, unless the base name has no lower-case letter
// (README.QEB gives README.MD). Nothing when the container was renamed or
// holds another name.
std::optional<std::string> longNameOf(std::string_view containerPath, std::string_view storedName);

}  // namespace qeb
