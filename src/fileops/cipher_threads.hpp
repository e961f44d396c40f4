#pragma once
// How many cipher threads a pass's cascade keeps busy: enough that the
// cipher keeps up with the reading and the writing beside it, and no more.
// A cheap cipher (FEAL-8 over wide registers) gets through a transfer
// nearly as fast as it is read, so a few threads do all it can gain, and
// every thread beyond them only adds hand-overs; a heavy cascade, or a
// narrower path, needs more.
#include "cipher/cascade_keys.hpp"
#include "cipher/cipher_path.hpp"

namespace qeb {

// At least 2 (the cipher shared out at all), growing with the cascade's
// cost per byte on `path` against a copy's; with `checkData` the CRC-32
// of the plain data is part of the cipher stage's work.
unsigned cipherThreadsThatPay(const CascadeKeys& keys, bool checkData, CipherPath path);

}  // namespace qeb
