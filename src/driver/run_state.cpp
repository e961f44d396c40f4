/*
 * Turns a file's failure into the Step its caller returns. An output already begun is discarded
 * first, which also tries to give a set-aside input its name back; then the user is told, and the
 * run goes on or ends.
 */
#include "driver/run_state.hpp"

#include "platform/error_text.hpp"

namespace qeb {

bool sizeUnknown(const Run& run, const FileState& f) {
  return run.options.mode == Mode::encrypt && !f.input.read.regular;
}

std::string reasonOf(int error) { return error != 0 ? errorText(error) : std::string(); }

// Leaves the output and a set-aside input as they are; passOverDiscarding clears them first.
Step passOver(const Run& run, MessageSlot slot, std::string_view subject, std::string_view detail) {
  showNotice(run.messages, slot, subject, detail);
  return kNextFile;
}

void undoSetAside(const Run& run, FileState& f) {
  giveNameBack(f.input);
  // `under` still reading setAside after the attempt means the name was not given back.
  if (f.input.under == InputName::setAside) showNotice(run.messages, kSlotLeftAsTemporary, f.input.path);
}

void discardOutput(const Run& run, FileState& f) {
  discardOutput(f.input, f.output);
  if (f.input.under == InputName::setAside) showNotice(run.messages, kSlotLeftAsTemporary, f.input.path);
}

Step passOverDiscarding(const Run& run, FileState& f, MessageSlot slot, std::string_view subject,
                        std::string_view detail) {
  // The discard may change what the subject and the reason refer to.
  const std::string about(subject), why(detail);
  discardOutput(run, f);
  return passOver(run, slot, about, why);
}

Step endRunFor(const Run& run, FileState& f, MessageCode code, std::string_view subject, std::string_view reason,
               std::optional<MessageSlot> slot) {
  const std::string about(subject), why(reason);
  discardOutput(run, f);
  if (slot) showNotice(run.messages, *slot, about, why);
  else showMessage(run.messages, code, about, why);
  // The exit code follows `code` even when the notice in `slot` replaced its message.
  return endRun(code);
}

}  // namespace qeb
