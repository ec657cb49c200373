#pragma once
// Event loops of the middleware stand-in.
//
// `EventLoop::async(task, delay)` schedules a task to run once its delay (zero
// allowed) has passed and answers a future of its result; an exception thrown
// by the task finishes the future with that error (and is logged as a warning
// in "xu.eventloop"). A task still pending when its loop is destroyed never
// runs; its future finishes with the error "Event loop stopped".
//
// `EventLoop::asyncBlocking(task)` does the same, without delay, for a task
// that may block for long (an exchange with a slow or silent peer). Such
// tasks run in order of scheduling, apart from the others: a threaded loop
// gives them a worker of their own, so they hold up no other task.
//
// `ThreadedEventLoop` runs the ordinary tasks on one worker thread and the
// blocking ones on a second, each started on first use; ordinary tasks run in
// order of due time (ties in order of scheduling). `ManualEventLoop` runs
// tasks of both kinds together, only when a test drives it, on the driving
// thread. Both may be scheduled on from any thread.
//
// `getEventLoop()` is the process-wide loop: a threaded loop unless a test has
// put another in its place with `setEventLoop`.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "xu/future.h"

namespace xu {

class EventLoop {
public:
  using Clock = std::chrono::steady_clock;

  virtual ~EventLoop() = default;

  template <typename F>
  auto async(F task, std::chrono::milliseconds delay = std::chrono::milliseconds(0))
      -> Future<std::invoke_result_t<F>>;
  template <typename F>
  auto asyncBlocking(F task) -> Future<std::invoke_result_t<F>>;

protected:
  enum class Lane { Ordinary, Blocking };
  struct Task {
    std::function<void()> run;
    std::function<void()> cancel;
  };
  virtual void schedule(Task task, Clock::time_point due, Lane lane) = 0;

private:
  template <typename F>
  auto xSchedule(F task, Clock::time_point due, Lane lane) -> Future<std::invoke_result_t<F>>;
};

class ThreadedEventLoop : public EventLoop {
public:
  ThreadedEventLoop() = default;
  // Lets the running tasks finish, cancels the pending ones and joins the
  // workers. A task may delete its own loop: its worker then ends once the
  // task returns.
  ~ThreadedEventLoop() override;
  // Waits until every task scheduled so far (delays included) has run.
  void waitIdle();
  // True on one of the loop's worker threads.
  bool isWorkerThread() const;

protected:
  void schedule(Task task, Clock::time_point due, Lane lane) override;

private:
  // The tasks of one kind and the worker that runs them.
  struct Worker {
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> queue;
    std::condition_variable wake;
    bool running = false;
    std::thread thread;
    // Shared with the worker thread; only that thread uses it.
    std::shared_ptr<bool> destroyed;
  };
  void work(Worker& worker);

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  Worker workers_[2];  // indexed by Lane
  std::uint64_t sequence_ = 0;
  bool stopping_ = false;
};

class ManualEventLoop : public EventLoop {
public:
  ManualEventLoop() = default;
  // Cancels the pending tasks.
  ~ManualEventLoop() override;
  // Runs on the calling thread every task already due when called, in order;
  // tasks scheduled meanwhile wait for the next call. Returns how many ran.
  int runPending();
  // The same, whatever the tasks' delays.
  int runAll();
  std::size_t pendingCount() const;

protected:
  void schedule(Task task, Clock::time_point due, Lane lane) override;

private:
  int run(bool ignoreDelays);

  mutable std::mutex mutex_;
  std::map<std::pair<Clock::time_point, std::uint64_t>, Task> queue_;
  std::uint64_t sequence_ = 0;
};

// The process-wide event loop.
EventLoop* getEventLoop();
// Puts loop in place of the process-wide one (null restores the default) and
// returns the previous replacement (null when there was none).
EventLoop* setEventLoop(EventLoop* loop);

namespace detail {
void logTaskFailure(std::exception_ptr error);
}  // namespace detail

template <typename F>
auto EventLoop::async(F task, std::chrono::milliseconds delay) -> Future<std::invoke_result_t<F>> {
  return xSchedule(std::move(task), Clock::now() + delay, Lane::Ordinary);
}

template <typename F>
auto EventLoop::asyncBlocking(F task) -> Future<std::invoke_result_t<F>> {
  return xSchedule(std::move(task), Clock::now(), Lane::Blocking);
}

template <typename F>
auto EventLoop::xSchedule(F task, Clock::time_point due, Lane lane) -> Future<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  Promise<R> promise;
  auto body = std::make_shared<F>(std::move(task));
  Task scheduled;
  scheduled.run = [promise, body]() mutable {
    try {
      if constexpr (std::is_void<R>::value) {
        (*body)();
        promise.setValue();
      } else {
        promise.setValue((*body)());
      }
    } catch (...) {
      detail::logTaskFailure(std::current_exception());
      promise.setException(std::current_exception());
    }
  };
  scheduled.cancel = [promise]() mutable { promise.setError("Event loop stopped"); };
  schedule(std::move(scheduled), due, lane);
  return promise.future();
}

}  // namespace xu
