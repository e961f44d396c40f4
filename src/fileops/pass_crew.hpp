#pragma once
// The threads that carry the passes of a run's files in flight: started
// once for the run, when it first has two files to cipher at once, and
// joined when the crew goes, however the run ends. Each pass runs whole on
// one of them; what comes before and after a pass stays with the caller.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qeb {

// One pass handed to the crew; the caller keeps it where it is until it is
// done.
struct CrewJob {
  std::function<void()> work;
  bool done = false;  // under the crew's lock
};

class PassCrew {
 public:
  // Up to `threads` threads, fewer where the system gives fewer.
  explicit PassCrew(unsigned threads);
  ~PassCrew();
  PassCrew(const PassCrew&) = delete;
  PassCrew& operator=(const PassCrew&) = delete;

  // How many threads the crew has: none when the system gave none.
  std::size_t threads() const { return crew_.size(); }
  // The job goes to the first thread free. Only with threads.
  void give(CrewJob& job);
  // Returns once the job is done.
  void waitFor(CrewJob& job);

 private:
  void serve();

  std::mutex lock_;
  std::condition_variable work_;      // a job given, or the crew going
  std::condition_variable finished_;  // a job done
  std::deque<CrewJob*> jobs_;
  bool going_ = false;
  std::vector<std::jthread> crew_;  // last: joined before the rest goes
};

}  // namespace qeb
