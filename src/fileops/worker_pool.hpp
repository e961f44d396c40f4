#pragma once
// Threads kept for a whole run, so that the passes of many files share them
// instead of each starting and ending its own: a thread is started only
// when a task finds none idle, and once its task is done it sleeps until
// the next is given to it. No task ever waits behind another: each is given
// to an idle thread or to a new one, so a task may itself give out tasks
// and wait for them (a file's pass on one thread, its stages on others)
// without ever waiting for a thread the tasks before it hold.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qeb {

class WorkerPool;

// The tasks one piece of work gave out; it ends only once all of them have
// (its destructor waits), so nothing a task refers to goes before the task.
class TaskGroup {
 public:
  explicit TaskGroup(WorkerPool& pool) : pool_(pool) {}
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Gives the task to an idle thread of the pool, or to a new one; false
  // (the task dropped unrun) when none is idle and the system gives none.
  bool submit(std::function<void()> task);
  // Until every task given so far has ended, its thread idle again.
  void wait();

 private:
  friend class WorkerPool;
  WorkerPool& pool_;
  std::size_t running_ = 0;  // under the pool's lock
  std::condition_variable ended_;
};

class WorkerPool {
 public:
  WorkerPool() = default;  // no thread until the first task
  // Every thread ends its task and is joined.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads started so far.
  std::size_t threads();

 private:
  friend class TaskGroup;
  struct Task {
    std::function<void()> work;
    TaskGroup* group = nullptr;
  };
  bool submit(TaskGroup& group, std::function<void()> work);
  void wait(TaskGroup& group);
  void serve(Task first);
  // After a task: its thread counts as idle again before its group learns
  // that it ended, so that the next tasks of that group find it.
  void ended(Task& task);

  std::mutex lock_;
  std::condition_variable work_;  // a task for one idle thread, or the end
  std::deque<Task> queue_;        // never longer than idle_
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;  // threads with no task, waiting or about to take one
  bool stopping_ = false;
};

}  // namespace qeb
