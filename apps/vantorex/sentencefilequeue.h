#pragma once
// SentenceFileQueue: writes sentence files on a thread of its own, in the
// order they are handed over, while the caller loads the next topics.
//
// Contract:
// - `add` takes a detached file (`TopicSentences::isDetached`) and answers its
//   number in the queue; it waits while `kWaiting` files wait, or while the
//   files not yet written hold more than `mostBytes` of walk tables with
//   this one (one file alone is never held back), so memory set up ahead
//   stays bounded. The thread is woken when `kWakeFor` files wait, when `add`
//   must wait, or at `finish`: waking it is a system call for the caller.
// - `writeHere` writes a file that needs the model on the caller's thread,
//   after every file handed over before it (numbered like the others).
// - `finish` waits until every file is written; the writer thread stops
//   (the next `add` starts one again). Destruction finishes too.
// - `written(n)` is file n's answer to `TopicSentences::write` (an exception
//   while writing is logged and answered -1), once finished.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/topicsentences.h"

namespace ZE {
namespace Dialog {

class SentenceFileQueue {
public:
  static constexpr size_t kWaiting = 4;
  static constexpr size_t kWakeFor = 2;

  static constexpr size_t kMostBytes = size_t{64} << 20;

  explicit SentenceFileQueue(size_t mostBytes = kMostBytes) : mostBytes(mostBytes) {}
  ~SentenceFileQueue();
  SentenceFileQueue(const SentenceFileQueue&) = delete;
  SentenceFileQueue& operator=(const SentenceFileQueue&) = delete;

  int add(std::unique_ptr<TopicSentences> file);
  int writeHere(TopicSentences& file);
  void finish();

  int size() const { return static_cast<int>(results.size()); }
  int written(int number) const { return results.at(static_cast<size_t>(number)); }

private:
  struct Job {
    size_t number;
    std::unique_ptr<TopicSentences> file;
    size_t bytes;
  };

  void xRun();
  // Frees the files written, on the caller's thread: their walks were set
  // up there, and memory freed on the thread that took it goes back to
  // that thread's own pools (else each side would keep asking for more).
  void xFreeSpent();
  static int xWrite(TopicSentences& file);

  const size_t mostBytes;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> waiting;
  std::vector<std::unique_ptr<TopicSentences>> spent;  // written, to be freed
  bool writing = false;  // the thread holds a file taken from `waiting`
  size_t unwrittenBytes = 0;  // of the files in `waiting` and the one being written
  bool stopping = false;
  std::thread thread;
  // Per file, in order; the thread stores into it under the lock, the
  // caller reads it once finished.
  std::vector<int> results;
};

}  // namespace Dialog
}  // namespace ZE
