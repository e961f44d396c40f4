#pragma once
// The run's key: typed at the terminal (twice where a wrong one could cost
// the sources), chosen from the configuration's key list, or given by -k,
// and every key text judged before the run takes it.
#include "container/run_options.hpp"
#include "driver/key_outcome.hpp"
#include "driver/messages.hpp"
#include "driver/run_state.hpp"

namespace qeb {

// A key text that encrypting must not take: an empty one (the format would
// make it 16 spaces, or 16 zero bytes for ';'), a bare -k before the word
// meant as the key, =HEX with other than 32 hexadecimal digits. One with
// more characters than count is taken with a notice: 16 count with IDEA,
// only 8 with FEAL-N and DES alone, which take key bytes 0-7. Decrypting
// converts every text as it always has, so that every container ever
// written stays readable.
RunEnd judgeKeyText(KeyTextCheck check, const Options& s, const MessageTable& messages);

// The key asked for where no -k gave one, into run.key.
RunEnd obtainKey(Run& run);

// The last -k names a pipe, a FIFO or a device: read now, once, and never
// when it is standard input that carries an input of the run. `check`
// becomes emptyKeyFile when it gave nothing.
RunEnd keyFromStream(Run& run, KeyTextCheck& check);

}  // namespace qeb
