#pragma once
// What becomes of a key that could not be had, wherever it was asked for
// (a -k option, the key list, the prompt): the one place that turns a key
// result into its message and the run's end.
#include <optional>
#include <string_view>

#include "container/key.hpp"
#include "driver/messages.hpp"

namespace qeb {

// The exit code that ends the run, or nothing when the run goes on.
using RunEnd = std::optional<ExitCode>;

// Nothing for a key that was had; else the message shown and the code the
// run ends with (kExitPassedOver for an Esc at the prompt). `dataInput` names the input
// that is standard input, for a key that could not be typed for it.
RunEnd keyOutcome(KeyResult result, const KeyFileProblem& keyFile, const MessageTable& messages,
                  std::string_view dataInput = {});

}  // namespace qeb
