// The driver's pool of threads: which indices run where, that they run at the
// same time, exceptions, and the CPUs it may count on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "workerpool.h"

#if defined(__linux__)
#include <sched.h>
#endif

using namespace ZE::Dialog;

namespace {

// Every participant waits here until `count` have arrived: tasks that did not
// run at the same time would never all arrive (false after the timeout).
class Meeting {
public:
  explicit Meeting(int count) : count(count) {}
  bool arrive() {
    std::unique_lock<std::mutex> lock(mutex);
    if (++arrived == count) changed.notify_all();
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= count; });
  }

private:
  std::mutex mutex;
  std::condition_variable changed;
  const int count;
  int arrived = 0;
};

}  // namespace

TEST(WorkerPool, RunsEachIndexOnceAtTheSameTimeTheFirstOnTheCallingThread) {
  struct Case {
    int size;
    int count;
    int expected;  // the indices that run
  };
  const Case cases[] = {{1, 1, 1}, {1, 3, 1}, {2, 2, 2}, {2, 1, 1}, {2, 0, 1}, {3, 3, 3}, {3, 2, 2}, {4, 9, 4}};
  for (const Case& c : cases) {
    WorkerPool pool(c.size);
    EXPECT_EQ(pool.size(), c.size);
    // Several runs of one pool: its threads serve run after run.
    for (int round = 0; round < 3; ++round) {
      std::mutex mutex;
      std::vector<int> indices;
      std::set<std::thread::id> threads;
      std::thread::id first;
      Meeting meeting(c.expected);
      std::atomic<int> met{0};
      pool.run(c.count, [&](int index) {
        if (meeting.arrive()) ++met;
        std::lock_guard<std::mutex> lock(mutex);
        indices.push_back(index);
        threads.insert(std::this_thread::get_id());
        if (index == 0) first = std::this_thread::get_id();
      });
      std::sort(indices.begin(), indices.end());
      std::vector<int> expected(static_cast<size_t>(c.expected));
      for (int i = 0; i < c.expected; ++i) expected[static_cast<size_t>(i)] = i;
      EXPECT_EQ(indices, expected) << c.size << " " << c.count;
      EXPECT_EQ(met.load(), c.expected) << c.size << " " << c.count;
      EXPECT_EQ(threads.size(), static_cast<size_t>(c.expected)) << c.size << " " << c.count;
      EXPECT_EQ(first, std::this_thread::get_id()) << c.size << " " << c.count;
    }
  }
}

TEST(WorkerPool, AnExceptionComesBackToTheCallerOnceEveryTaskIsDone) {
  struct Case {
    int thrower;  // the index that throws
    int also;     // another index that throws, or -1
    const char* expected;
  };
  // The calling thread's own exception first, otherwise a pool thread's.
  const Case cases[] = {{2, -1, "2"}, {0, -1, "0"}, {0, 1, "0"}, {1, -1, "1"}};
  WorkerPool pool(3);
  for (const Case& c : cases) {
    std::atomic<int> finished{0};
    try {
      pool.run(3, [&](int index) {
        if (index == c.thrower || index == c.also) throw std::runtime_error(std::to_string(index));
        // The others take their time: `run` must not come back before them.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++finished;
      });
      ADD_FAILURE() << "nothing thrown for " << c.thrower;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.expected);
    }
    EXPECT_EQ(finished.load(), c.also < 0 ? 2 : 1) << c.thrower;
  }
  // The pool still serves.
  std::atomic<int> ran{0};
  pool.run(3, [&](int) { ++ran; });
  EXPECT_EQ(ran.load(), 3);
}

#if defined(__linux__)
TEST(WorkerPool, CountsOnlyTheCpusTheProcessMayRunOn) {
  const int all = WorkerPool::availableCpus();
  EXPECT_GE(all, 1);
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &saved)) ++cpu;
  ASSERT_LT(cpu, CPU_SETSIZE);
  // Bound to one CPU (as under taskset), a pool gains nothing from a second
  // thread.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int bound = WorkerPool::availableCpus();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(WorkerPool::availableCpus(), all);
}
#endif
