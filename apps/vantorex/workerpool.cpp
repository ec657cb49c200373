/*
 * Keeps size - 1 threads that sleep on `wake` until `run` publishes a task (`task`, `taskCount`,
 * `running`, a bumped `generation`); `run` then does index 0 itself and waits on `finished` until
 * `running` reaches zero. Each pool thread remembers the last generation it saw, so it takes each
 * run once. Threads whose index is at or above `taskCount` skip the run without touching
 * `running`. `runMutex` keeps a second run from overwriting these fields while the first is still
 * going.
 */
#include "workerpool.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace ZE {
namespace Dialog {

WorkerPool::WorkerPool(int size) {
  for (int index = 1; index < size; ++index) threads.emplace_back([this, index] { xServe(index); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void WorkerPool::run(int count, const std::function<void(int)>& work) {
  // For example, count 8 on a pool of 4 runs indices 0 to 3, and count 0 or 1 runs `work(0)`
  // inline without locking.
  count = std::max(1, std::min(count, size()));
  if (count == 1) {
    work(0);
    return;
  }
  std::lock_guard<std::mutex> one(runMutex);
  {
    std::lock_guard<std::mutex> lock(mutex);
    task = &work;
    taskCount = count;
    running = count - 1;
    error = nullptr;
    ++generation;
  }
  wake.notify_all();
  std::exception_ptr own;
  try {
    work(0);
  } catch (...) {
    own = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(mutex);
  finished.wait(lock, [this] { return running == 0; });
  task = nullptr;
  // The caller's own exception wins over the first one a pool thread recorded. `task` is cleared
  // only once every thread has returned, since each holds a reference to `*task`.
  const std::exception_ptr thrown = own ? own : error;
  lock.unlock();
  if (thrown) std::rethrow_exception(thrown);
}

void WorkerPool::xServe(int index) {
  unsigned seen = 0;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return stopping || generation != seen; });
    if (stopping) return;
    seen = generation;
    if (index >= taskCount) continue;  // not asked this time
    const std::function<void(int)>& work = *task;
    lock.unlock();
    std::exception_ptr thrown;
    try {
      work(index);
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    if (thrown && !error) error = thrown;
    if (--running == 0) finished.notify_one();
  }
}

int WorkerPool::availableCpus() {
  int cpus = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
  // A process bound to fewer CPUs (taskset, a container's quota of CPUs)
  // gains nothing from more threads than it may run at once.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (allowed > 0 && (cpus <= 0 || allowed < cpus)) cpus = allowed;
  }
#endif
  return std::max(1, cpus);
}

}  // namespace Dialog
}  // namespace ZE
