#include "xu/eventloop.h"

#include <atomic>
#include <vector>

#include "xu/log.h"

namespace xu {
namespace {

log::CategoryHandle category() {
  static log::CategoryHandle handle = log::addCategory("xu.eventloop");
  return handle;
}

std::atomic<EventLoop*> replacement{nullptr};

}  // namespace

namespace detail {

void logTaskFailure(std::exception_ptr error) {
  std::string text = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  log::log(log::LogLevel_Warning, category(), "Task failed: " + text, __FILE__,
           "xu::EventLoop::async", __LINE__);
}

}  // namespace detail

ThreadedEventLoop::~ThreadedEventLoop() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    worker = std::move(worker_);
  }
  wake_.notify_all();
  if (worker.joinable()) {
    if (worker.get_id() == std::this_thread::get_id()) {
      // Destroyed by one of its own tasks: the worker must not touch this
      // loop once the task returns.
      *workerDestroyed_ = true;
      worker.detach();
    } else {
      worker.join();
    }
  }
  std::map<std::pair<Clock::time_point, std::uint64_t>, Task> rest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rest.swap(queue_);
  }
  for (auto& entry : rest) entry.second.cancel();
}

void ThreadedEventLoop::schedule(Task task, Clock::time_point due) {
  bool stopped = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      stopped = true;
    } else {
      queue_.emplace(std::make_pair(due, sequence_++), std::move(task));
      if (!worker_.joinable()) worker_ = std::thread(&ThreadedEventLoop::work, this);
      // Notified under the lock: once it is released the task may run and
      // delete this loop.
      wake_.notify_all();
    }
  }
  if (stopped) task.cancel();
}

void ThreadedEventLoop::work() {
  // Set by the destructor when a task deletes the loop; the worker keeps its
  // own share, as the loop's is then gone.
  const std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
  std::unique_lock<std::mutex> lock(mutex_);
  workerDestroyed_ = destroyed;
  while (!stopping_) {
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = queue_.begin();
    const Clock::time_point due = first->first.first;
    if (due > Clock::now()) {
      wake_.wait_until(lock, due);
      continue;
    }
    Task task = std::move(first->second);
    queue_.erase(first);
    running_ = true;
    lock.unlock();
    task.run();
    if (*destroyed) return;
    task = Task();  // release what the task holds before reporting idleness
    lock.lock();
    running_ = false;
    idle_.notify_all();
  }
}

void ThreadedEventLoop::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return stopping_ || (queue_.empty() && !running_); });
}

bool ThreadedEventLoop::isWorkerThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return worker_.get_id() == std::this_thread::get_id();
}

ManualEventLoop::~ManualEventLoop() {
  std::map<std::pair<Clock::time_point, std::uint64_t>, Task> rest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rest.swap(queue_);
  }
  for (auto& entry : rest) entry.second.cancel();
}

void ManualEventLoop::schedule(Task task, Clock::time_point due) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.emplace(std::make_pair(due, sequence_++), std::move(task));
}

int ManualEventLoop::runPending() {
  return run(false);
}

int ManualEventLoop::runAll() {
  return run(true);
}

std::size_t ManualEventLoop::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

int ManualEventLoop::run(bool ignoreDelays) {
  std::vector<Task> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (ignoreDelays || it->first.first <= now) {
        batch.push_back(std::move(it->second));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Task& task : batch) task.run();
  return static_cast<int>(batch.size());
}

EventLoop* getEventLoop() {
  if (EventLoop* loop = replacement.load()) return loop;
  // Never destroyed: tasks may be scheduled from static destructors.
  static ThreadedEventLoop* loop = new ThreadedEventLoop();
  return loop;
}

EventLoop* setEventLoop(EventLoop* loop) {
  return replacement.exchange(loop);
}

}  // namespace xu
