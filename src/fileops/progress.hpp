#pragma once
// The progress display of one cipher pass on standard error: a lead-in,
// one mark per chunk written, 51 marks to a line with the next line
// indented under the first mark, and a closing line.
#include <cstdint>

namespace qeb {

class Progress {
 public:
  // Shows nothing unless `shown`; the lead-in is written at once.
  Progress(bool shown, bool encrypting);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void mark();
  // The pass is done.
  void finish();
  // The pass gave up: the line of marks is ended.
  void abandon();

  std::int64_t marks() const { return marks_; }

 private:
  bool shown_;
  bool encrypting_;
  std::int64_t marks_ = 0;
};

}  // namespace qeb
