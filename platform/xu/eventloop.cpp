/*
 * Runs scheduled tasks either on two lazily started worker threads or on demand from a test
 * thread. Both loops key tasks by due time and a sequence number, so tasks due at once run in
 * scheduling order. A task is a pair of run and cancel callbacks. Whatever is still queued at
 * destruction is cancelled after the lock is released. In the threaded loop, both workers, the
 * idle condition and the stopping flag share one mutex.
 */
#include "xu/eventloop.h"

#include <atomic>
#include <functional>
#include <vector>

#include "xu/log.h"

namespace xu {
namespace {

log::CategoryHandle category() {
  static log::CategoryHandle handle = log::addCategory("xu.eventloop");
  return handle;
}

// Atomic so that setEventLoop and getEventLoop may be called from different threads.
std::atomic<EventLoop*> replacement{nullptr};

}  // namespace

namespace detail {

// Rethrown only to read its message; an exception not derived from std::exception keeps "unknown
// exception".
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
  std::thread threads[2];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once set, schedule cancels new tasks and the workers leave their loop.
    stopping_ = true;
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::move(workers_[i].thread);
      workers_[i].wake.notify_all();
    }
  }
  // The other worker is joined first: once a task that deletes the loop
  // returns, its own worker must not touch the loop.
  int own = -1;
  for (int i = 0; i < 2; ++i) {
    if (!threads[i].joinable()) continue;
    if (threads[i].get_id() == std::this_thread::get_id())
      own = i;
    else
      threads[i].join();
  }
  // A worker cannot join itself; flagged and detached, it returns after its task without touching
  // members.
  if (own >= 0) {
    *workers_[own].destroyed = true;
    threads[own].detach();
  }
  std::map<std::pair<Clock::time_point, std::uint64_t>, Task> rest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Worker& worker : workers_) {
      for (auto& entry : worker.queue) rest.emplace(entry.first, std::move(entry.second));
      worker.queue.clear();
    }
  }
  // Outside the lock, so no cancel callback runs while mutex_ is held.
  for (auto& entry : rest) entry.second.cancel();
}

void ThreadedEventLoop::schedule(Task task, Clock::time_point due, Lane lane) {
  bool stopped = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      stopped = true;
    } else {
      Worker& worker = workers_[static_cast<int>(lane)];
      worker.queue.emplace(std::make_pair(due, sequence_++), std::move(task));
      // Each lane's thread starts on the first task of that lane.
      if (!worker.thread.joinable()) worker.thread = std::thread(&ThreadedEventLoop::work, this, std::ref(worker));
      // Notified under the lock: once it is released the task may run and
      // delete this loop.
      worker.wake.notify_all();
    }
  }
  if (stopped) task.cancel();
}

void ThreadedEventLoop::work(Worker& worker) {
  // Set by the destructor when a task deletes the loop; the thread keeps its
  // own share, as the loop's is then gone.
  const std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
  std::unique_lock<std::mutex> lock(mutex_);
  worker.destroyed = destroyed;
  while (!stopping_) {
    if (worker.queue.empty()) {
      worker.wake.wait(lock);
      continue;
    }
    auto first = worker.queue.begin();
    const Clock::time_point due = first->first.first;
    if (due > Clock::now()) {
      // Scheduling notifies wake, so an earlier task ends the wait and the first entry is read
      // again.
      worker.wake.wait_until(lock, due);
      continue;
    }
    Task task = std::move(first->second);
    worker.queue.erase(first);
    // Keeps waitIdle waiting while the task runs unlocked.
    worker.running = true;
    lock.unlock();
    task.run();
    // Checked before locking, since the loop and its mutex may be gone.
    if (*destroyed) return;
    task = Task();  // release what the task holds before reporting idleness
    lock.lock();
    worker.running = false;
    idle_.notify_all();
  }
}

void ThreadedEventLoop::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] {
    if (stopping_) return true;
    for (const Worker& worker : workers_)
      if (!worker.queue.empty() || worker.running) return false;
    return true;
  });
}

// A worker never started has a default thread id, which equals no running thread's.
bool ThreadedEventLoop::isWorkerThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Worker& worker : workers_)
    if (worker.thread.get_id() == std::this_thread::get_id()) return true;
  return false;
}

ManualEventLoop::~ManualEventLoop() {
  std::map<std::pair<Clock::time_point, std::uint64_t>, Task> rest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rest.swap(queue_);
  }
  for (auto& entry : rest) entry.second.cancel();
}

void ManualEventLoop::schedule(Task task, Clock::time_point due, Lane) {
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

// The due tasks are taken under the lock and run without it, so tasks they schedule wait for the
// next call.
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

// A replacement wins; otherwise the threaded loop is created once, on first call.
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
