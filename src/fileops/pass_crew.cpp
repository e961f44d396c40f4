#include "fileops/pass_crew.hpp"

#include <system_error>

#include "platform/interrupt.hpp"

namespace qeb {

PassCrew::PassCrew(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) {
    try {
      crew_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
      break;  // the threads the system gave are the crew
    }
  }
}

PassCrew::~PassCrew() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    going_ = true;
  }
  work_.notify_all();
  crew_.clear();  // joins every thread
}

void PassCrew::give(CrewJob& job) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    job.done = false;
    jobs_.push_back(&job);
  }
  work_.notify_one();
}

void PassCrew::waitFor(CrewJob& job) {
  std::unique_lock<std::mutex> hold(lock_);
  finished_.wait(hold, [&] { return job.done; });
}

void PassCrew::serve() {
  keepInterruptsFromThisThread();
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    work_.wait(hold, [&] { return going_ || !jobs_.empty(); });
    // The jobs given are done before the crew goes: their callers wait.
    if (jobs_.empty()) return;
    CrewJob* job = jobs_.front();
    jobs_.pop_front();
    hold.unlock();
    job->work();
    hold.lock();
    job->done = true;
    finished_.notify_all();
  }
}

}  // namespace qeb
