#pragma once
// Stored names as UTF-8 text. A name cut to the 8.3 field keeps whole
// characters when it is UTF-8, and a name cut in the middle of a
// character by an older writer loses the incomplete bytes when restored;
// a name of other bytes (Shift-JIS, Latin-1) is left to the byte rules.
#include <cstddef>
#include <string>
#include <string_view>

namespace qeb {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
bool isUtf8(std::string_view text);

// The longest prefix of a UTF-8 text, at most `limit` bytes, that ends at
// a character boundary.
std::size_t utf8PrefixLength(std::string_view text, std::size_t limit);

// The name with an incomplete character at the end of its base name and at
// the end of its extension dropped, when what remains is UTF-8; else the
// name as it is.
std::string withoutCutCharacters(std::string_view name);

}  // namespace qeb
