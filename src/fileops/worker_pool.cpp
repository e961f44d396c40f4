#include "fileops/worker_pool.hpp"

#include <exception>
#include <utility>

namespace qeb {

TaskGroup::~TaskGroup() { wait(); }

bool TaskGroup::submit(std::function<void()> task) { return pool_.submit(*this, std::move(task)); }

void TaskGroup::wait() { pool_.wait(*this); }

WorkerPool::~WorkerPool() {
  {
    std::lock_guard held(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t WorkerPool::threads() {
  std::lock_guard held(lock_);
  return threads_.size();
}

bool WorkerPool::submit(TaskGroup& group, std::function<void()> work) {
  std::unique_lock held(lock_);
  ++group.running_;
  if (idle_ > queue_.size()) {
    queue_.push_back({std::move(work), &group});
    held.unlock();
    work_.notify_one();  // one idle thread, for this task alone
    return true;
  }
  try {
    threads_.reserve(threads_.size() + 1);  // so that a thread once started is always kept
    threads_.emplace_back([this, first = Task{std::move(work), &group}]() mutable { serve(std::move(first)); });
    return true;
  } catch (const std::exception&) {  // std::system_error, std::bad_alloc
    --group.running_;
    return false;
  }
}

void WorkerPool::wait(TaskGroup& group) {
  std::unique_lock held(lock_);
  group.ended_.wait(held, [&] { return group.running_ == 0; });
}

void WorkerPool::ended(Task& task) {
  task.work = nullptr;  // whatever the task held goes before its group learns it ended
  std::lock_guard held(lock_);
  ++idle_;
  // Under the lock: the group, and the condition, may be gone as soon as
  // the lock is given up.
  if (--task.group->running_ == 0) task.group->ended_.notify_all();
}

void WorkerPool::serve(Task first) {
  first.work();
  ended(first);
  for (;;) {
    Task task;
    {
      std::unique_lock held(lock_);
      work_.wait(held, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to do
      task = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
    }
    task.work();
    ended(task);
  }
}

}  // namespace qeb
