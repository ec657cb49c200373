#include "sentencefilequeue.h"

#include <algorithm>
#include <exception>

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
  while (toPrepare.size() >= kWaiting) {
    if (!parked.empty()) {
      xWriteParked(lock);
      continue;
    }
    forPreparer.notify_one();  // one may be waiting for more files
    xWaitHere(lock, [this] { return !parked.empty() || toPrepare.size() < kWaiting; });
  }
  // The threads store their answers under the lock too.
  const size_t number = results.size();
  results.push_back(-1);
  toPrepare.push_back(Job{number, std::move(file)});
  if (preparers.empty()) {
    stopping = false;
    for (int i = 0; i < threadCount; ++i) {
      preparers.emplace_back(&SentenceFileQueue::xPrepareAll, this);
      writers.emplace_back(&SentenceFileQueue::xWriteAll, this);
    }
  }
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
  std::vector<std::unique_ptr<TopicSentences>> files;
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (preparers.empty()) return;
    xWaitWritten(lock);
    stopping = true;
    forPreparer.notify_all();
    forWriter.notify_all();
  }
  for (std::thread& thread : preparers) thread.join();
  for (std::thread& thread : writers) thread.join();
  preparers.clear();
  writers.clear();
  std::lock_guard<std::mutex> lock(mutex);
  files.swap(spent);
}

void SentenceFileQueue::xWriteParked(std::unique_lock<std::mutex>& lock) {
  // After every file handed on before, and while no set-up runs (its walks
  // and these files' read the same words); the set-up takes no new file
  // while one is parked.
  forWriter.notify_all();
  xWaitHere(lock, [this] { return preparing == 0 && toWrite.empty() && writing == 0; });
  // The files stay listed while they are written: no set-up starts meanwhile,
  // and nothing else changes the list.
  std::sort(parked.begin(), parked.end(), [](const Job& a, const Job& b) { return a.number < b.number; });
  lock.unlock();
  std::vector<qint64> answers;
  for (const Job& job : parked) answers.push_back(xWrite(*job.file));
  lock.lock();
  for (size_t i = 0; i < parked.size(); ++i) results[parked[i].number] = answers[i];
  std::vector<Job> done;
  done.swap(parked);
  forPreparer.notify_all();
  lock.unlock();
  done.clear();
  lock.lock();
}

void SentenceFileQueue::xWaitWritten(std::unique_lock<std::mutex>& lock) {
  forWriter.notify_all();
  xWaitHere(lock, [this] { return toWrite.empty() && writing == 0; });
}

void SentenceFileQueue::xPrepareAll() {
  std::vector<std::unique_ptr<TopicSentences>> done;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    forPreparer.wait(lock, [this] { return stopping || (!toPrepare.empty() && parked.empty()); });
    // The files written are freed by the set-up threads, where their
    // tables were built.
    done.swap(spent);
    if (toPrepare.empty()) return;
    Job job = std::move(toPrepare.front());
    toPrepare.pop_front();
    ++preparing;
    if (callerWaits) forCaller.notify_all();
    lock.unlock();
    done.clear();
    const bool whole = xPrepare(*job.file);
    job.bytes = job.file->preparedBytes();
    lock.lock();
    if (!whole) {
      parked.push_back(std::move(job));
      --preparing;
      if (callerWaits) forCaller.notify_all();
      continue;
    }
    const auto room = [&] {
      return toWrite.size() < kWaiting && (unwrittenBytes == 0 || unwrittenBytes + job.bytes <= mostBytes);
    };
    if (!room()) {
      ++preparersWaiting;
      forRoom.wait(lock, room);
      --preparersWaiting;
    }
    unwrittenBytes += job.bytes;
    toWrite.push_back(std::move(job));
    --preparing;
    forWriter.notify_one();
    if (callerWaits) forCaller.notify_all();
  }
}

void SentenceFileQueue::xWriteAll() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    forWriter.wait(lock, [this] { return stopping || !toWrite.empty(); });
    if (toWrite.empty()) return;
    Job job = std::move(toWrite.front());
    toWrite.pop_front();
    ++writing;
    lock.unlock();
    const qint64 answer = xWrite(*job.file);
    lock.lock();
    results[job.number] = answer;
    unwrittenBytes -= job.bytes;
    spent.push_back(std::move(job.file));
    --writing;
    if (preparersWaiting > 0) forRoom.notify_all();
    if (callerWaits) forCaller.notify_all();
  }
}

bool SentenceFileQueue::xPrepare(TopicSentences& file) {
  try {
    return file.prepare(kMostBytes);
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
