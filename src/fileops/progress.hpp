#pragma once
// The progress display of one cipher pass on standard error. As marks: a
// lead-in, one mark per chunk written, 51 marks to a line with the next
// line indented under the first mark, and a closing line. On a terminal,
// for a file of more than a few chunks, one line rewritten in place
// instead: the bytes done of the total, the percentage, the rate and the
// time left; then the same closing line.
#include <chrono>
#include <cstdint>
#include <string>

namespace qeb {

// A file of more chunks than this shows the line on a terminal.
inline constexpr std::int64_t kProgressLineChunks = 8;

class Progress {
 public:
  // Shows nothing unless `shown`; the lead-in is written at once. `total`
  // is the bytes the pass will have done at its end (-1: not known), and
  // `onTerminal` whether standard error is a terminal.
  Progress(bool shown, bool encrypting, std::int64_t total = -1, bool onTerminal = false);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void mark();
  // The pass is done.
  void finish();
  // The pass gave up: the line of marks is ended.
  void abandon();

  std::int64_t marks() const { return marks_; }
  bool showsLine() const { return line_; }

 private:
  using Clock = std::chrono::steady_clock;
  void showLine(std::int64_t done);

  bool shown_;
  bool encrypting_;
  bool line_ = false;
  std::int64_t total_ = -1;
  std::int64_t marks_ = 0;
  std::int64_t lineDone_ = -1;  // the bytes the line shows now
  std::size_t lineWidth_ = 0;   // of the line shown now, to blank what is left of it
  Clock::time_point start_;
  Clock::time_point shownAt_;
};

// "12,345,678": digits grouped by three.
std::string groupedDigits(std::int64_t value);

}  // namespace qeb
