#pragma once
// SentenceFileQueue: sets up and writes sentence files off the loading
// thread, in the order they are handed over, while the caller loads the
// next topics.
//
// Two threads of its own: one sets up each file's walks
// (`TopicSentences::prepare`, reading the model), the other writes the
// files set up. The caller keeps loading meanwhile, so it must not change
// what the set-up reads: before loading a topic that may (a concept defined
// again, ...), it calls `settle(true)`.
//
// Contract:
// - `add` takes a loaded topic's file, not set up, and answers its number
//   in the queue; it waits while `kWaiting` files wait to be set up. The
//   set-up thread is woken when `kWakeFor` files wait, or when the caller
//   waits for it: waking it is a system call for the caller.
// - A file set up whole (`TopicSentences::isDetached`) waits to be written
//   while `kWaiting` files wait, or while the files not yet written hold
//   more than `mostBytes` of walk tables with it (one file alone is never
//   held back), so memory set up ahead stays bounded.
// - A file that needs the model to be written (its walks read it as they
//   go) stops the set-up there: the caller's next `settle`, `writeHere` or
//   `finish` writes it on the caller's thread, after every file before it,
//   and the set-up goes on. Only topics that change nothing its walks read
//   may be loaded in between (see above), so it gets the same lines.
// - `settle(drain)`: writes such a file, if one waits; with `drain`, also
//   waits until every file handed over is set up, so that the set-up reads
//   nothing of the model any more.
// - `writeHere` writes a file on the caller's thread, after every file
//   handed over before it (numbered like the others).
// - `finish` waits until every file is written; the threads stop (the next
//   `add` starts them again). Destruction finishes too.
// - `written(n)` is file n's answer to `TopicSentences::write` (an exception
//   while setting up or writing is logged and answered -1), once finished.
// - Memory is freed on the thread that took it where it matters: files
//   written go back to the set-up thread, which built their tables.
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
  // A content topic's file takes a fraction of a millisecond at each step:
  // a queue of a few files could not absorb a hiccup of a thread (a late
  // wake-up, a slow page fault) and the loading waited.
  static constexpr size_t kWaiting = 16;
  static constexpr size_t kWakeFor = 2;

  // Of walk tables: set up ahead at most (all files not yet written), and
  // per file (past it the rest of a file is set up as it is written).
  static constexpr size_t kMostBytes = size_t{64} << 20;

  explicit SentenceFileQueue(size_t mostBytes = kMostBytes) : mostBytes(mostBytes) {}
  ~SentenceFileQueue();
  SentenceFileQueue(const SentenceFileQueue&) = delete;
  SentenceFileQueue& operator=(const SentenceFileQueue&) = delete;

  int add(std::unique_ptr<TopicSentences> file);
  void settle(bool drain);
  int writeHere(TopicSentences& file);
  void finish();

  int size() const { return static_cast<int>(results.size()); }
  int written(int number) const { return results.at(static_cast<size_t>(number)); }

private:
  struct Job {
    size_t number = 0;
    std::unique_ptr<TopicSentences> file;
    size_t bytes = 0;
  };

  // Waits (lock held) until `done()`: the threads wake the caller only
  // while it waits.
  template <class Done>
  void xWaitHere(std::unique_lock<std::mutex>& lock, Done done) {
    callerWaits = true;
    forCaller.wait(lock, done);
    callerWaits = false;
  }
  // Waits until every file handed to the writing thread is written.
  void xWaitWritten(std::unique_lock<std::mutex>& lock);
  void xPrepareAll();
  void xWriteAll();
  // Writes the file the set-up stopped at, on the caller's thread, once the
  // files before it are written. Called and returns with the lock held.
  void xWriteParked(std::unique_lock<std::mutex>& lock);
  static bool xPrepare(TopicSentences& file);
  static int xWrite(TopicSentences& file);

  const size_t mostBytes;
  mutable std::mutex mutex;
  // One per thread that waits: waking a thread is a system call, so only
  // the one concerned is woken, and the caller only while it waits.
  std::condition_variable forPreparer;
  std::condition_variable forWriter;
  std::condition_variable forCaller;
  bool callerWaits = false;
  bool preparerWaits = false;  // for room among the files to write
  std::deque<Job> toPrepare;
  // The set-up thread holds a file taken from `toPrepare` and not yet
  // handed on (to `toWrite`, or parked).
  bool preparing = false;
  std::unique_ptr<Job> parked;  // set up in part: to be written by the caller
  std::deque<Job> toWrite;
  bool writing = false;      // the writing thread holds a file taken from `toWrite`
  size_t unwrittenBytes = 0;  // of the files in `toWrite` and the one being written
  std::vector<std::unique_ptr<TopicSentences>> spent;  // written, to be freed by the set-up thread
  bool stopping = false;
  std::thread preparer;
  std::thread writer;
  // Per file, in order; the threads store into it under the lock, the
  // caller reads it once finished.
  std::vector<int> results;
};

}  // namespace Dialog
}  // namespace ZE
