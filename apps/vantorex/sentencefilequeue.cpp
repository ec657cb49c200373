#include "sentencefilequeue.h"

#include <exception>

#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ContentTester");

SentenceFileQueue::~SentenceFileQueue() { finish(); }

int SentenceFileQueue::add(std::unique_ptr<TopicSentences> file) {
  xFreeSpent();
  const size_t bytes = file->preparedBytes();
  std::unique_lock<std::mutex> lock(mutex);
  const auto room = [&] {
    return waiting.size() < kWaiting && (unwrittenBytes == 0 || unwrittenBytes + bytes <= mostBytes);
  };
  if (!room()) {
    changed.notify_all();  // the thread may be waiting for more files
    changed.wait(lock, room);
  }
  // The thread stores its answers under the lock too.
  const size_t number = results.size();
  results.push_back(-1);
  waiting.push_back(Job{number, std::move(file), bytes});
  unwrittenBytes += bytes;
  if (!thread.joinable()) {
    stopping = false;
    thread = std::thread(&SentenceFileQueue::xRun, this);
  }
  // Waking the thread costs the caller a system call: it is woken for two
  // files at a time (`finish` wakes it for the last).
  if (waiting.size() >= kWakeFor) changed.notify_all();
  return static_cast<int>(number);
}

int SentenceFileQueue::writeHere(TopicSentences& file) {
  finish();
  const int answer = xWrite(file);
  results.push_back(answer);
  return static_cast<int>(results.size() - 1);
}

void SentenceFileQueue::finish() {
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!thread.joinable()) return;
    changed.notify_all();
    changed.wait(lock, [this] { return waiting.empty() && !writing; });
    stopping = true;
    changed.notify_all();
  }
  thread.join();
  xFreeSpent();
}

void SentenceFileQueue::xFreeSpent() {
  std::vector<std::unique_ptr<TopicSentences>> files;
  {
    std::lock_guard<std::mutex> lock(mutex);
    files.swap(spent);
  }
}

void SentenceFileQueue::xRun() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return stopping || !waiting.empty(); });
    if (waiting.empty()) return;
    Job job = std::move(waiting.front());
    waiting.pop_front();
    writing = true;
    changed.notify_all();
    lock.unlock();
    const int answer = xWrite(*job.file);
    lock.lock();
    results[job.number] = answer;
    unwrittenBytes -= job.bytes;
    spent.push_back(std::move(job.file));
    writing = false;
    changed.notify_all();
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
