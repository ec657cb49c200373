#pragma once
// SentenceFileQueue: sets up and writes sentence files off the loading
// thread while the caller loads the next topics.
//
// Threads of its own: set-up threads each set up one file's walks at a time
// (`TopicSentences::prepare`, reading the model), and writing threads each
// write one file set up at a time; one of each, or two of each where there
// are cores enough (the loading, the set-up and the writing take about as
// long on a run of many topics). The caller keeps loading meanwhile, so it
// must not change what the set-up reads: before loading a topic that may (a
// concept defined again, ...), it calls `settle(true)`. The set-up threads
// only read the model, each the rules of its own file (rules met twice take
// turns, the words' bytes are made once, under a lock); a file set up holds
// copies of all it reads, so the writing threads read nothing of the model.
//
// Contract:
// - `add` takes a loaded topic's file, not set up, and answers its number
//   in the queue; it waits while `kWaiting` files wait to be set up. A
//   set-up thread is woken when `kWakeFor` files wait, or when the caller
//   waits for them: waking one is a system call for the caller. Files are
//   set up and written in any order (each the same whatever the threads);
//   each keeps its number and its answer.
// - Threads are started by the first `add`. When one of each kind cannot be
//   had (a limit on threads or memory), none is kept: that is logged (level
//   3) and every file is written on the caller's thread as `writeHere`
//   does, so the run goes on as a run without threads.
// - Memory set up ahead stays bounded: the walk tables of the files set up
//   or being set up and not yet freed (waiting, being written, written and
//   waiting to be freed, or parked as below) hold at most `mostBytes`. A
//   set-up takes its room before it keeps a table (a walk that would not
//   fit is made, measured and let go), and waits for more while files are
//   being written; a file that does not fit alone, or finds nothing left
//   that would free room, is set up in part (the rest as it is written, a
//   rule at a time) and written by the caller as below. Of the files set up
//   whole (`TopicSentences::isDetached`), at most `kWaiting` wait to be
//   written.
// - A file that needs the model to be written (its walks read it as they
//   go) stops the set-up there (no set-up thread takes a new file): the
//   caller's next `settle`, `writeHere` or `finish` writes it on the
//   caller's thread once the set-ups under way are over and every file
//   handed on is written, and the set-up goes on. Only topics that change
//   nothing its walks read may be loaded in between (see above), so it gets
//   the same lines.
// - `settle(drain)`: writes such a file, if one waits; with `drain`, also
//   waits until every file handed over is set up, so that the set-up reads
//   nothing of the model any more.
// - `writeHere` writes a file on the caller's thread, after every file
//   handed over before it (numbered like the others).
// - `finish` waits until every file is written; the threads stop (the next
//   `add` starts them again). Destruction finishes too.
// - `written(n)` is file n's answer to `TopicSentences::write` (an exception
//   while setting up or writing is logged and answered -1), once finished.
// - Memory is freed on the threads that took it where it matters: files
//   written go back to the set-up threads, which built their tables.
#include <condition_variable>
#include <list>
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

  // Of walk tables: set up ahead at most (all files not yet freed), and
  // per file (past it the rest of a file is set up as it is written).
  static constexpr size_t kMostBytes = size_t{64} << 20;

  // Threads of each kind: two on a machine of six cores or more, otherwise one.
  static int defaultThreadCount();

  explicit SentenceFileQueue(size_t mostBytes = kMostBytes, int threadCount = defaultThreadCount());
  ~SentenceFileQueue();
  SentenceFileQueue(const SentenceFileQueue&) = delete;
  SentenceFileQueue& operator=(const SentenceFileQueue&) = delete;

  int add(std::unique_ptr<TopicSentences> file);
  void settle(bool drain);
  int writeHere(TopicSentences& file);
  void finish();

  int size() const { return static_cast<int>(results.size()); }
  qint64 written(int number) const { return results.at(static_cast<size_t>(number)); }

private:
  struct Job {
    size_t number = 0;
    std::unique_ptr<TopicSentences> file;
    size_t bytes = 0;
    qint64 answer = -1;
  };
  // A file passes from list to list as a node of its own (`splice`): once
  // handed over, moving it on allocates nothing, so no thread body and no
  // step of the caller's after `add` can fail for want of memory.
  using Jobs = std::list<Job>;

  // Waits (lock held) until `done()`: the threads wake the caller only
  // while it waits.
  template <class Done>
  void xWaitHere(std::unique_lock<std::mutex>& lock, Done done) {
    callerWaits = true;
    forCaller.wait(lock, done);
    callerWaits = false;
  }
  // Waits until every file handed to the writing threads is written.
  void xWaitWritten(std::unique_lock<std::mutex>& lock);
  // Starts the threads if none run; false when one of each kind cannot be
  // had (then none runs). Called and returns with the lock held.
  bool xStartThreads(std::unique_lock<std::mutex>& lock);
  // Stops and joins the threads; the lock is let go meanwhile.
  void xStopThreads(std::unique_lock<std::mutex>& lock);
  void xPrepareAll();
  // Sets up `job`'s file within the room it can take; true when set up whole.
  bool xPrepareWithin(std::unique_lock<std::mutex>& lock, Job& job);
  // Frees the written files on this thread (the lock let go meanwhile).
  void xFreeSpent(std::unique_lock<std::mutex>& lock);
  void xWriteAll();
  // Writes the files the set-up stopped at, on the caller's thread and in
  // their order, once no set-up is under way and every file handed on is
  // written. Called and returns with the lock held.
  void xWriteParked(std::unique_lock<std::mutex>& lock);
  static bool xPrepare(TopicSentences& file, size_t budget);
  static qint64 xWrite(TopicSentences& file);

  const size_t mostBytes;
  const int threadCount;  // of each kind
  mutable std::mutex mutex;
  // One per reason to wait: waking a thread is a system call, so only the
  // ones concerned are woken, and the caller only while it waits.
  std::condition_variable forPreparer;  // files to set up (or the end)
  std::condition_variable forRoom;      // room for tables, or among the files to write
  std::condition_variable forWriter;
  std::condition_variable forCaller;
  bool callerWaits = false;
  bool noThreadsLogged = false;
  int preparersWaiting = 0;  // set-up threads waiting for room
  Jobs toPrepare;
  // Files the set-up threads took from `toPrepare` and have not handed on
  // (to `toWrite`, or parked).
  int preparing = 0;
  Jobs parked;  // set up in part: to be written by the caller
  Jobs toWrite;
  int writing = 0;  // files taken from `toWrite` and not yet written
  Jobs spent;  // written, to be freed by a set-up thread
  // Walk-table bytes held: of the files in `toWrite`, being written, in
  // `spent` and parked, and the room the set-ups under way took.
  size_t heldBytes = 0;
  bool stopping = false;
  std::vector<std::thread> preparers;
  std::vector<std::thread> writers;
  // Per file, in order; the threads store into it under the lock, the
  // caller reads it once finished.
  std::vector<qint64> results;
};

}  // namespace Dialog
}  // namespace ZE
