#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "xu/eventloop.h"
#include "xu/log.h"

using namespace std::chrono_literals;

TEST(EventLoop, ThreadedLoopRunsTasksOnItsWorkerThread) {
  xu::ThreadedEventLoop loop;
  const std::thread::id caller = std::this_thread::get_id();
  xu::Future<std::thread::id> ran = loop.async([&loop] {
    EXPECT_TRUE(loop.isWorkerThread());
    return std::this_thread::get_id();
  });
  EXPECT_NE(ran.value(), caller);
  EXPECT_FALSE(loop.isWorkerThread());
}

TEST(EventLoop, ThreadedLoopOrdersTasksByDueTime) {
  xu::ThreadedEventLoop loop;
  std::mutex mutex;
  std::vector<int> order;
  auto record = [&](int n) {
    return [&, n] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(n);
    };
  };
  loop.async(record(3), 60ms);
  loop.async(record(1));
  loop.async(record(2), 20ms);
  loop.waitIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(EventLoop, TaskExceptionFinishesItsFutureAndTheLoopGoesOn) {
  xu::log::CapturingSink sink;
  xu::ThreadedEventLoop loop;
  xu::Future<void> failed = loop.async([] { throw std::runtime_error("upload failed"); });
  EXPECT_THROW(failed.value(), std::runtime_error);
  EXPECT_EQ(failed.error(), "upload failed");
  EXPECT_EQ(loop.async([] { return 4; }).value(), 4);
  bool logged = false;
  for (const auto& record : sink.records())
    logged = logged || (record.category == "xu.eventloop" && record.text == "Task failed: upload failed");
  EXPECT_TRUE(logged);
}

TEST(EventLoop, ManyThreadsMaySchedule) {
  xu::ThreadedEventLoop loop;
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) loop.async([&count] { ++count; });
    });
  for (auto& thread : threads) thread.join();
  loop.waitIdle();
  EXPECT_EQ(count.load(), 400);
}

TEST(EventLoop, DestroyingALoopCancelsItsPendingTasks) {
  xu::Future<void> pending;
  bool ran = false;
  {
    xu::ThreadedEventLoop loop;
    pending = loop.async([&ran] { ran = true; }, 10s);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(pending.error(), "Event loop stopped");

  xu::Future<int> manual;
  {
    xu::ManualEventLoop loop;
    manual = loop.async([] { return 1; });
  }
  EXPECT_THROW(manual.value(), std::runtime_error);
}

namespace {
// Lives in thread-local storage: its destructor tells when the thread ended.
struct ThreadEndSignal {
  std::promise<void>* ended = nullptr;
  ~ThreadEndSignal() {
    if (ended) ended->set_value();
  }
};
}  // namespace

// Either kind of task may delete its loop: the other worker, if any, is
// joined, the task's own ends on its own, and the task queued behind it is
// cancelled.
TEST(EventLoop, TaskMayDeleteItsOwnLoop) {
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking task" : "ordinary task");
    auto* loop = new xu::ThreadedEventLoop;
    if (blocking) {
      EXPECT_EQ(loop->async([] { return 1; }).value(), 1);  // the other worker runs too
    }
    std::promise<void> queued;
    std::promise<void> workerEnded;
    auto deleteLoop = [loop, &workerEnded, behindQueued = queued.get_future().share()] {
      behindQueued.wait();
      thread_local ThreadEndSignal signal;
      signal.ended = &workerEnded;
      delete loop;
    };
    xu::Future<void> done = blocking ? loop->asyncBlocking(deleteLoop) : loop->async(deleteLoop);
    xu::Future<void> behind = blocking ? loop->asyncBlocking([] {}) : loop->async([] {});
    queued.set_value();
    // The worker ends on its own; under the address sanitizer any use of the
    // freed loop on its way out is reported before this returns.
    EXPECT_EQ(workerEnded.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(done.isFinished());
    EXPECT_FALSE(done.hasError());
    EXPECT_EQ(behind.error(), "Event loop stopped");
  }
}

// A task that may block runs on a worker of its own: while it waits, the
// ordinary tasks go on, and only the blocking tasks behind it wait, in order.
TEST(EventLoop, BlockingTasksHoldUpOnlyEachOther) {
  xu::ThreadedEventLoop loop;
  std::promise<void> gate;
  std::mutex mutex;
  std::vector<int> order;
  auto record = [&](int n) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(n);
  };
  loop.asyncBlocking([&, open = gate.get_future().share()] {
    EXPECT_TRUE(loop.isWorkerThread());
    open.wait_for(30s);
    record(1);
  });
  loop.asyncBlocking([&] { record(2); });
  xu::Future<int> ordinary = loop.async([&] {
    record(0);
    return 7;
  });
  EXPECT_TRUE(ordinary.wait(10000));
  gate.set_value();
  loop.waitIdle();
  EXPECT_EQ(ordinary.value(), 7);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(EventLoop, ManualLoopRunsTasksOnlyWhenDriven) {
  xu::ManualEventLoop loop;
  std::vector<int> order;
  std::thread::id ranOn;
  xu::Future<int> first = loop.async([&] {
    order.push_back(1);
    ranOn = std::this_thread::get_id();
    // Scheduled while running: waits for the next call.
    loop.async([&] { order.push_back(3); });
    return 10;
  });
  loop.async([&] { order.push_back(9); }, 1h);
  loop.async([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(first.isFinished());
  EXPECT_EQ(loop.pendingCount(), 3u);

  EXPECT_EQ(loop.runPending(), 2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(first.value(), 10);

  EXPECT_EQ(loop.runPending(), 1);  // the task scheduled meanwhile; the delayed one is not due
  EXPECT_EQ(loop.runAll(), 1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 9}));
  EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(EventLoop, ProcessLoopCanBeReplaced) {
  xu::EventLoop* defaultLoop = xu::getEventLoop();
  ASSERT_NE(defaultLoop, nullptr);
  EXPECT_EQ(defaultLoop->async([] { return 2; }).value(), 2);

  xu::ManualEventLoop manual;
  EXPECT_EQ(xu::setEventLoop(&manual), nullptr);
  EXPECT_EQ(xu::getEventLoop(), &manual);
  xu::Future<void> task = xu::getEventLoop()->async([] {});
  EXPECT_EQ(manual.runPending(), 1);
  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(xu::setEventLoop(nullptr), &manual);
  EXPECT_EQ(xu::getEventLoop(), defaultLoop);
}
