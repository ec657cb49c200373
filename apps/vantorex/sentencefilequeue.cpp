#include "sentencefilequeue.h"

#include <exception>

#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ContentTester");

SentenceFileQueue::~SentenceFileQueue() { finish(); }

int SentenceFileQueue::add(std::unique_ptr<TopicSentences> file) {
  std::unique_lock<std::mutex> lock(mutex);
  while (toPrepare.size() >= kWaiting) {
    if (parked) {
      xWriteParked(lock);
      continue;
    }
    forPreparer.notify_one();  // it may be waiting for more files
    xWaitHere(lock, [this] { return parked || toPrepare.size() < kWaiting; });
  }
  // The threads store their answers under the lock too.
  const size_t number = results.size();
  results.push_back(-1);
  toPrepare.push_back(Job{number, std::move(file)});
  if (!preparer.joinable()) {
    stopping = false;
    preparer = std::thread(&SentenceFileQueue::xPrepareAll, this);
    writer = std::thread(&SentenceFileQueue::xWriteAll, this);
  }
  // Waking the set-up thread costs the caller a system call: it is woken
  // for two files at a time (`settle`, `writeHere` and `finish` wake it for
  // the last).
  if (toPrepare.size() >= kWakeFor) forPreparer.notify_one();
  return static_cast<int>(number);
}

void SentenceFileQueue::settle(bool drain) {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (parked) {
      xWriteParked(lock);
      continue;
    }
    if (!drain || (toPrepare.empty() && !preparing)) return;
    forPreparer.notify_one();
    xWaitHere(lock, [this] { return parked || (toPrepare.empty() && !preparing); });
  }
}

int SentenceFileQueue::writeHere(TopicSentences& file) {
  settle(true);
  {
    std::unique_lock<std::mutex> lock(mutex);
    xWaitWritten(lock);
  }
  const int answer = xWrite(file);
  std::lock_guard<std::mutex> lock(mutex);
  results.push_back(answer);
  return static_cast<int>(results.size() - 1);
}

void SentenceFileQueue::finish() {
  settle(true);
  std::vector<std::unique_ptr<TopicSentences>> files;
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!preparer.joinable()) return;
    xWaitWritten(lock);
    stopping = true;
    forPreparer.notify_one();
    forWriter.notify_one();
  }
  preparer.join();
  writer.join();
  std::lock_guard<std::mutex> lock(mutex);
  files.swap(spent);
}

void SentenceFileQueue::xWriteParked(std::unique_lock<std::mutex>& lock) {
  // After the files before it; the set-up waits meanwhile (its walks and
  // this file's read the same words).
  xWaitWritten(lock);
  lock.unlock();
  const int answer = xWrite(*parked->file);
  lock.lock();
  results[parked->number] = answer;
  std::unique_ptr<Job> done = std::move(parked);
  forPreparer.notify_one();
  lock.unlock();
  done.reset();
  lock.lock();
}

void SentenceFileQueue::xWaitWritten(std::unique_lock<std::mutex>& lock) {
  forWriter.notify_one();
  xWaitHere(lock, [this] { return toWrite.empty() && !writing; });
}

void SentenceFileQueue::xPrepareAll() {
  std::vector<std::unique_ptr<TopicSentences>> done;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    forPreparer.wait(lock, [this] { return stopping || (!toPrepare.empty() && !parked); });
    // The files written are freed here, where their tables were built.
    done.swap(spent);
    if (toPrepare.empty()) return;
    Job job = std::move(toPrepare.front());
    toPrepare.pop_front();
    preparing = true;
    if (callerWaits) forCaller.notify_all();
    lock.unlock();
    done.clear();
    const bool whole = xPrepare(*job.file);
    job.bytes = job.file->preparedBytes();
    lock.lock();
    if (!whole) {
      parked.reset(new Job(std::move(job)));
      preparing = false;
      if (callerWaits) forCaller.notify_all();
      continue;
    }
    const auto room = [&] {
      return toWrite.size() < kWaiting && (unwrittenBytes == 0 || unwrittenBytes + job.bytes <= mostBytes);
    };
    if (!room()) {
      preparerWaits = true;
      forPreparer.wait(lock, room);
      preparerWaits = false;
    }
    unwrittenBytes += job.bytes;
    toWrite.push_back(std::move(job));
    preparing = false;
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
    writing = true;
    lock.unlock();
    const int answer = xWrite(*job.file);
    lock.lock();
    results[job.number] = answer;
    unwrittenBytes -= job.bytes;
    spent.push_back(std::move(job.file));
    writing = false;
    if (preparerWaits) forPreparer.notify_one();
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

int SentenceFileQueue::xWrite(TopicSentences& file) {
  try {
    return file.write();
  } catch (const std::exception& error) {
    XU_LOG_ERROR(kLog) << "Cannot write " << file.path() << ": " << error.what();
    return -1;
  }
}

}  // namespace Dialog
}  // namespace ZE
