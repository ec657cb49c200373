#pragma once
// WorkerPool: threads kept for the run, which a caller lends a task to.
//
// Contract:
// - A pool of size n runs a task on the calling thread (index 0) and on n - 1
//   threads of its own (indices 1 .. n - 1); `run` returns once every one of
//   them has returned from it. Size 1 starts no thread: the task runs on the
//   calling thread alone.
// - The threads are started by the constructor and wait between runs; the
//   destructor ends and joins them (no run may be going on).
// - One run at a time: a second caller of `run` waits for the first.
// - An exception a task throws is thrown again by `run`, on the calling
//   thread, once every thread has returned (the calling thread's own first,
//   otherwise the first a pool thread threw).
// - `availableCpus` counts the CPUs the process may run on (its affinity on
//   Linux, otherwise `std::thread::hardware_concurrency`), to size a pool.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ZE {
namespace Dialog {

class WorkerPool {
public:
  explicit WorkerPool(int size);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(threads.size()) + 1; }
  // Runs `task(index)` on `count` threads (at most `size()`, at least 1):
  // index 0 on the calling thread, the others on the pool's.
  void run(int count, const std::function<void(int)>& task);

  // The CPUs the process may run on, at least 1.
  static int availableCpus();

private:
  void xServe(int index);

  std::vector<std::thread> threads;
  std::mutex runMutex;  // one run at a time
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  const std::function<void(int)>* task = nullptr;
  int taskCount = 0;       // threads (the caller included) that take part in the run
  unsigned generation = 0;  // counts runs, so a thread takes each run once
  int running = 0;          // the pool's threads still in the run
  std::exception_ptr error;
  bool stopping = false;
};

}  // namespace Dialog
}  // namespace ZE
