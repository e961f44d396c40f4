#include "fileops/progress.hpp"

#include <cstdio>

namespace qeb {

namespace {

constexpr std::int64_t kMarksPerLine = 51;
constexpr char kIndent[] = "\n                 ";  // under the first mark

}  // namespace

Progress::Progress(bool shown, bool encrypting) : shown_(shown), encrypting_(encrypting) {
  if (shown_) std::fputs(encrypting_ ? " encrypting -->  " : " decrypting -->  ", stderr);
}

void Progress::mark() {
  ++marks_;
  if (!shown_) return;
  std::fputc('*', stderr);
  if (marks_ % kMarksPerLine == 0) std::fputs(kIndent, stderr);
}

void Progress::finish() {
  if (shown_) std::fputs(encrypting_ ? "\n encryption ok !!!\n" : "\n decryption ok !!!\n", stderr);
}

void Progress::abandon() {
  if (shown_) std::fputc('\n', stderr);
}

}  // namespace qeb
