// The run's threads: a task goes to an idle thread before a new one is
// started, a group waits for all of its tasks, a task may give out tasks
// of its own and wait for them, and every thread has ended once the pool
// is gone, whether it was idle, never used, or had just worked.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "fileops/worker_pool.hpp"

namespace qeb {
namespace {

// Threads that ran a task and have not yet ended: each such thread holds a
// sentinel, made by its first task and destroyed as the thread ends. Its
// end is drawn out by giving up the processor many times, so that a thread
// the pool let go without joining it is still counted when the pool is gone.
std::atomic<int> liveWorkers{0};
struct ThreadSentinel {
  ThreadSentinel() { ++liveWorkers; }
  ~ThreadSentinel() {
    for (int i = 0; i < 20000; ++i) std::this_thread::yield();
    --liveWorkers;
  }
  ThreadSentinel(const ThreadSentinel&) = delete;
  ThreadSentinel& operator=(const ThreadSentinel&) = delete;
};
void markThread() {
  thread_local ThreadSentinel sentinel;
  (void)sentinel;
}

// Holds `count` tasks until all of them have started, so that they run at
// the same time; waits for a state, never for a time.
struct Gate {
  explicit Gate(std::size_t count) : expected(count) {}
  void arriveAndWait() {
    std::unique_lock held(lock);
    if (++arrived == expected) opened.notify_all();
    opened.wait(held, [&] { return arrived >= expected; });
  }
  std::mutex lock;
  std::condition_variable opened;
  std::size_t arrived = 0;
  const std::size_t expected;
};

TEST(WorkerPool, TasksOneAfterAnotherShareOneThread) {
  WorkerPool pool;
  EXPECT_EQ(pool.threads(), 0u) << "no thread before the first task";
  std::vector<std::thread::id> ran(20);
  for (std::size_t i = 0; i < ran.size(); ++i) {
    TaskGroup group(pool);
    ASSERT_TRUE(group.submit([&, i] { ran[i] = std::this_thread::get_id(); }));
    group.wait();
    EXPECT_EQ(pool.threads(), 1u) << "task " << i << " found the idle thread";
  }
  for (const std::thread::id& id : ran) EXPECT_EQ(id, ran.front());
  EXPECT_NE(ran.front(), std::this_thread::get_id());
}

TEST(WorkerPool, TasksAtOnceGetAThreadEachKeptForTheNext) {
  WorkerPool pool;
  constexpr std::size_t kAtOnce = 6;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Gate gate(kAtOnce);  // every task waits for all the others: none may wait behind another
    std::atomic<std::size_t> done{0};
    {
      TaskGroup group(pool);
      for (std::size_t i = 0; i < kAtOnce; ++i)
        ASSERT_TRUE(group.submit([&] {
          gate.arriveAndWait();
          ++done;
        }));
    }  // the group's end waits for its tasks
    EXPECT_EQ(done.load(), kAtOnce);
    EXPECT_EQ(pool.threads(), kAtOnce) << "the threads of one round serve the next";
  }
}

TEST(WorkerPool, ATaskGivesOutTasksAndWaitsForThem) {
  WorkerPool pool;
  constexpr std::size_t kOuter = 3, kInner = 4;
  std::atomic<std::size_t> innerDone{0};
  Gate outerGate(kOuter);
  {
    TaskGroup files(pool);
    for (std::size_t f = 0; f < kOuter; ++f)
      ASSERT_TRUE(files.submit([&] {
        outerGate.arriveAndWait();  // every outer task holds its thread while its own tasks run
        Gate innerGate(kInner);
        TaskGroup stages(pool);
        for (std::size_t s = 0; s < kInner; ++s)
          EXPECT_TRUE(stages.submit([&] {
            innerGate.arriveAndWait();
            ++innerDone;
          }));
        stages.wait();
      }));
  }
  EXPECT_EQ(innerDone.load(), kOuter * kInner);
  // One task's own tasks run beside it; those of another may find their
  // threads idle again.
  EXPECT_GE(pool.threads(), kOuter + kInner);
  EXPECT_LE(pool.threads(), kOuter * (kInner + 1));
}

struct EndCase {
  const char* name;
  std::size_t atOnce;  // tasks given out at the same time; 0: none
  int rounds;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WorkerPoolEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(WorkerPoolEnd, EveryThreadHasEndedOnceThePoolIsGone) {
  const EndCase c = GetParam();
  ASSERT_EQ(liveWorkers.load(), 0);
  std::atomic<std::size_t> done{0};
  {
    WorkerPool pool;
    for (int round = 0; round < c.rounds; ++round) {
      Gate gate(c.atOnce);
      TaskGroup group(pool);
      for (std::size_t i = 0; i < c.atOnce; ++i)
        ASSERT_TRUE(group.submit([&] {
          markThread();
          gate.arriveAndWait();
          ++done;
        }));
      group.wait();
    }
    EXPECT_EQ(liveWorkers.load(), static_cast<int>(c.atOnce)) << "the threads stay, idle, while the pool does";
  }
  EXPECT_EQ(done.load(), c.atOnce * static_cast<std::size_t>(c.rounds));
  EXPECT_EQ(liveWorkers.load(), 0) << "a thread outlived its pool";
}

constexpr EndCase kPoolEnds[] = {
    {"NeverUsed", 0, 0},
    {"IdleAfterOneTask", 1, 1},
    {"IdleAfterManyRounds", 5, 8},
    {"IdleAfterSeventeenAtOnce", 17, 2},
};

INSTANTIATE_TEST_SUITE_P(Ends, WorkerPoolEnd, ::testing::ValuesIn(kPoolEnds),
                         [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qeb
