#pragma once
// Names that this system's directories can hold. A container may come from
// a system with other rules: a name restored from it is first made one
// that a file here can carry.
#include <string>
#include <string_view>

namespace qeb {

// The name as a file here can carry it. POSIX: as it is (every byte but
// '/' and NUL is allowed, and those never reach here). Windows: each of
// < > : " / \ | ? * and every control byte becomes '_', blanks and dots at
// the end are dropped, and a device name (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM and LPT with a digit, with or without an extension) gets a
// '_' in front. The result may be empty.
std::string nameThisSystemHolds(std::string_view name);

}  // namespace qeb
