#include "sentencefilequeue.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ContentTester");

SentenceFileQueue::SentenceFileQueue(size_t mostBytes, int threadCount)
    : mostBytes(mostBytes), threadCount(std::max(1, threadCount)) {}

SentenceFileQueue::~SentenceFileQueue() { finish(); }

int SentenceFileQueue::defaultThreadCount() {
  // Beside the loading and the parsing threads: two of each kind where
  // there are cores enough to run them all at once.
  return std::thread::hardware_concurrency() >= 6 ? 2 : 1;
}

int SentenceFileQueue::add(std::unique_ptr<TopicSentences> file) {
  std::unique_lock<std::mutex> lock(mutex);
  if (!xStartThreads(lock)) {
    lock.unlock();
    return writeHere(*file);
  }
  while (toPrepare.size() >= kWaiting) {
    if (!parked.empty()) {
      xWriteParked(lock);
      continue;
    }
    forPreparer.notify_one();  // one may be waiting for more files
    xWaitHere(lock, [this] { return !parked.empty() || toPrepare.size() < kWaiting; });
  }
  // Everything that allocates comes before the file is listed: a failure
  // leaves the queue as it was. The threads store their answers under the
  // lock too.
  Jobs job(1);
  const size_t number = results.size();
  results.push_back(-1);
  job.front().number = number;
  job.front().file = std::move(file);
  toPrepare.splice(toPrepare.end(), job);
  // Waking a set-up thread costs the caller a system call: one is woken
  // for two files at a time (`settle`, `writeHere` and `finish` wake them
  // for the last).
  if (toPrepare.size() >= kWakeFor) forPreparer.notify_one();
  return static_cast<int>(number);
}

void SentenceFileQueue::settle(bool drain) {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (!parked.empty()) {
      xWriteParked(lock);
      continue;
    }
    if (!drain || (toPrepare.empty() && preparing == 0)) return;
    forPreparer.notify_all();
    xWaitHere(lock, [this] { return !parked.empty() || (toPrepare.empty() && preparing == 0); });
  }
}

int SentenceFileQueue::writeHere(TopicSentences& file) {
  settle(true);
  {
    std::unique_lock<std::mutex> lock(mutex);
    xWaitWritten(lock);
  }
  const qint64 answer = xWrite(file);
  std::lock_guard<std::mutex> lock(mutex);
  results.push_back(answer);
  return static_cast<int>(results.size() - 1);
}

void SentenceFileQueue::finish() {
  settle(true);
  std::unique_lock<std::mutex> lock(mutex);
  if (preparers.empty()) return;
  xWaitWritten(lock);
  xStopThreads(lock);
  xFreeSpent(lock);
}

bool SentenceFileQueue::xStartThreads(std::unique_lock<std::mutex>& lock) {
  if (!preparers.empty()) return true;
  stopping = false;
  try {
    preparers.reserve(static_cast<size_t>(threadCount));
    writers.reserve(static_cast<size_t>(threadCount));
    for (int i = 0; i < threadCount; ++i) {
      preparers.emplace_back(&SentenceFileQueue::xPrepareAll, this);
      writers.emplace_back(&SentenceFileQueue::xWriteAll, this);
    }
  } catch (const std::exception& error) {
    // Fewer threads than asked do as well, but one of each is needed.
    if (!preparers.empty() && !writers.empty()) return true;
    xStopThreads(lock);
    if (!noThreadsLogged)
      XU_LOG_WARNING(kLog) << "No threads to write sentence files on (" << error.what()
                           << "): each is written when its topic is loaded";
    noThreadsLogged = true;
    return false;
  }
  return true;
}

void SentenceFileQueue::xStopThreads(std::unique_lock<std::mutex>& lock) {
  stopping = true;
  forPreparer.notify_all();
  forWriter.notify_all();
  // Taken over without allocating: a thread destroyed unjoined would end the
  // process.
  std::vector<std::thread> stopped[2];
  stopped[0].swap(preparers);
  stopped[1].swap(writers);
  lock.unlock();
  for (std::vector<std::thread>& kind : stopped)
    for (std::thread& thread : kind) thread.join();
  lock.lock();
}

void SentenceFileQueue::xWriteParked(std::unique_lock<std::mutex>& lock) {
  // After every file handed on before, and while no set-up runs (its walks
  // and these files' read the same words); the set-up takes no new file
  // while one is parked.
  forWriter.notify_all();
  xWaitHere(lock, [this] { return preparing == 0 && toWrite.empty() && writing == 0; });
  // The files stay listed while they are written: no set-up starts meanwhile,
  // and nothing else changes the list.
  parked.sort([](const Job& a, const Job& b) { return a.number < b.number; });
  lock.unlock();
  for (Job& job : parked) job.answer = xWrite(*job.file);
  lock.lock();
  size_t bytes = 0;
  for (const Job& job : parked) {
    results[job.number] = job.answer;
    bytes += job.bytes;
  }
  Jobs done;
  done.swap(parked);
  lock.unlock();
  done.clear();
  lock.lock();
  heldBytes -= bytes;
  forPreparer.notify_all();
}

void SentenceFileQueue::xWaitWritten(std::unique_lock<std::mutex>& lock) {
  forWriter.notify_all();
  xWaitHere(lock, [this] { return toWrite.empty() && writing == 0; });
}

void SentenceFileQueue::xFreeSpent(std::unique_lock<std::mutex>& lock) {
  Jobs done;
  done.swap(spent);
  size_t bytes = 0;
  for (const Job& job : done) bytes += job.bytes;
  lock.unlock();
  done.clear();
  lock.lock();
  // Counted as held until freed, so the room is there once taken.
  heldBytes -= bytes;
  if (preparersWaiting > 0) forRoom.notify_all();
}

void SentenceFileQueue::xPrepareAll() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    forPreparer.wait(lock, [this] { return stopping || (!toPrepare.empty() && parked.empty()); });
    // The files written are freed by the set-up threads, where their
    // tables were built (the lock is let go meanwhile: look again).
    if (!spent.empty()) {
      xFreeSpent(lock);
      continue;
    }
    if (toPrepare.empty()) return;
    Jobs job;
    job.splice(job.end(), toPrepare, toPrepare.begin());
    ++preparing;
    if (callerWaits) forCaller.notify_all();
    if (!xPrepareWithin(lock, job.front())) {
      parked.splice(parked.end(), job);  // its tables stay held until written
      --preparing;
      if (callerWaits) forCaller.notify_all();
      if (preparersWaiting > 0) forRoom.notify_all();
      continue;
    }
    if (toWrite.size() >= kWaiting) {
      ++preparersWaiting;
      forRoom.wait(lock, [this] { return toWrite.size() < kWaiting; });
      --preparersWaiting;
    }
    toWrite.splice(toWrite.end(), job);
    --preparing;
    forWriter.notify_one();
    if (callerWaits) forCaller.notify_all();
  }
}

bool SentenceFileQueue::xPrepareWithin(std::unique_lock<std::mutex>& lock, Job& job) {
  // The room taken before any table is made: all that is left with one
  // set-up thread, a share with more (the others take theirs meanwhile).
  const size_t room = heldBytes < mostBytes ? mostBytes - heldBytes : 0;
  size_t taken = room / std::max<size_t>(1, preparers.size());
  heldBytes += taken;
  bool whole = false;
  for (;;) {
    lock.unlock();
    whole = xPrepare(*job.file, taken);
    lock.lock();
    const size_t need = job.file->preparedBytes() + job.file->pendingBytes();
    // Stopped for another reason than room, or past the bound alone.
    if (whole || job.file->pendingBytes() == 0 || need > mostBytes) break;
    // More room: freed as the files being written are; without such files
    // (or set-ups under way that may give some back), none will come.
    const auto fits = [&] { return heldBytes - taken + need <= mostBytes; };
    bool announced = false;
    ++preparersWaiting;
    while (!fits()) {
      if (!spent.empty()) {
        xFreeSpent(lock);
        continue;
      }
      if (toWrite.empty() && writing == 0 && preparing <= preparersWaiting) break;
      if (!announced) forRoom.notify_all();  // the others count this one as waiting now
      announced = true;
      forRoom.wait(lock);
    }
    --preparersWaiting;
    if (!fits()) break;
    heldBytes += need - taken;
    taken = need;
  }
  // Held from now on: the tables made, not the room taken.
  job.bytes = job.file->preparedBytes();
  heldBytes = heldBytes - taken + job.bytes;
  if (preparersWaiting > 0) forRoom.notify_all();
  return whole;
}

void SentenceFileQueue::xWriteAll() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    forWriter.wait(lock, [this] { return stopping || !toWrite.empty(); });
    if (toWrite.empty()) return;
    Jobs job;
    job.splice(job.end(), toWrite, toWrite.begin());
    ++writing;
    lock.unlock();
    const qint64 answer = xWrite(*job.front().file);
    lock.lock();
    results[job.front().number] = answer;
    spent.splice(spent.end(), job);
    --writing;
    if (preparersWaiting > 0) forRoom.notify_all();
    if (callerWaits) forCaller.notify_all();
  }
}

bool SentenceFileQueue::xPrepare(TopicSentences& file, size_t budget) {
  try {
    return file.prepare(budget);
  } catch (const std::exception& error) {
    // Written by the caller, which sets up the rest as it writes.
    XU_LOG_ERROR(kLog) << "Cannot set up " << file.path() << " ahead: " << error.what();
    return false;
  }
}

qint64 SentenceFileQueue::xWrite(TopicSentences& file) {
  try {
    return file.write();
  } catch (const std::exception& error) {
    XU_LOG_ERROR(kLog) << "Cannot write " << file.path() << ": " << error.what();
    return -1;
  }
}

}  // namespace Dialog
}  // namespace ZE
