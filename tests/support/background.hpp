#pragma once
// A helper process that runs beside qeb (a writer into a FIFO, a racer of
// another user), in a process group of its own so that it and its children
// end with it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qeb::test {

class Background {
 public:
  // Runs the program with these words (the first is the program, looked up
  // on PATH) in `directory`.
  Background(const std::vector<std::string>& words, const std::string& directory);
  ~Background();  // ends the group unless it has ended already
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Waits for its end: the exit code, or -1 after a signal.
  int wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
};

// The words of a shell command.
inline std::vector<std::string> shell(const std::string& command) { return {"/bin/sh", "-c", command}; }

}  // namespace qeb::test
