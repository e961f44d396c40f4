#include "fileops/progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fileops/chunk_size.hpp"
#include "platform/console.hpp"

namespace qeb {

namespace {

constexpr std::int64_t kMarksPerLine = 51;
constexpr char kIndent[] = "\n                 ";  // under the first mark
// A terminal is written to at most this often: a large file would
// otherwise send it a line per chunk.
constexpr auto kLineInterval = std::chrono::milliseconds(200);

const char* leadIn(bool encrypting) { return encrypting ? " encrypting -->  " : " decrypting -->  "; }

// "4:05", or "1:02:03" from an hour on.
std::string clockText(std::int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

std::string groupedDigits(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return value < 0 ? "-" + grouped : grouped;
}

Progress::Progress(bool shown, bool encrypting, std::int64_t total, bool onTerminal)
    : shown_(shown), encrypting_(encrypting), total_(total) {
  if (!shown_) return;
  line_ = onTerminal && total > kProgressLineChunks * static_cast<std::int64_t>(kChunkSize);
  if (!line_) {
    writeText(stderr, leadIn(encrypting_));
    return;
  }
  start_ = Clock::now();
  showLine(0);
}

void Progress::showLine(std::int64_t done) {
  const auto now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = "\r";
  text += leadIn(encrypting_);
  text += groupedDigits(done) + " of " + groupedDigits(total_) + " bytes";
  char numbers[96];
  const int percent = static_cast<int>(done * 100 / total_);
  // Without a moment gone by there is no rate yet, and no time left.
  if (done > 0 && seconds > 0.0) {
    const double rate = static_cast<double>(done) / seconds;
    const auto left = static_cast<std::int64_t>(std::llround(static_cast<double>(total_ - done) / rate));
    std::snprintf(numbers, sizeof numbers, "  %3d%%  %.1f MiB/s  %s left", percent, rate / (1024.0 * 1024.0),
                  clockText(left).c_str());
  } else {
    std::snprintf(numbers, sizeof numbers, "  %3d%%  -- MiB/s  --:-- left", percent);
  }
  text += numbers;
  const std::size_t width = text.size();
  // Blanks over what a longer line before left standing.
  if (width < lineWidth_) text.append(lineWidth_ - width, ' ');
  lineWidth_ = width;
  writeText(stderr, text);
  lineDone_ = done;
  shownAt_ = now;
}

void Progress::mark() {
  ++marks_;
  if (!shown_) return;
  if (line_) {
    const std::int64_t done = std::min(total_, marks_ * static_cast<std::int64_t>(kChunkSize));
    if (Clock::now() - shownAt_ >= kLineInterval) showLine(done);
    return;
  }
  writeText(stderr, "*");
  if (marks_ % kMarksPerLine == 0) writeText(stderr, kIndent);
}

void Progress::finish() {
  if (!shown_) return;
  // The line ends on what was done, however fast the last chunks came.
  if (line_) {
    const std::int64_t done = std::min(total_, marks_ * static_cast<std::int64_t>(kChunkSize));
    if (done != lineDone_) showLine(done);
  }
  writeText(stderr, encrypting_ ? "\n encryption ok !!!\n" : "\n decryption ok !!!\n");
}

void Progress::abandon() {
  if (shown_) writeText(stderr, "\n");
}

}  // namespace qeb
