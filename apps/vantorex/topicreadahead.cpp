/*
 * Parses a run's topic files either on the caller's thread, one per `next`, or on a reader thread
 * started by the constructor that keeps at most `kAhead` parsed files waiting in `ready`. The two
 * threads share `ready`, `spent` and `stopping` under `mutex` and signal each other through the
 * single condition variable `changed`: the reader waits for room, and `next` waits for a file.
 * Records handed to `giveBack` collect in `spent`, and the reader frees them before its next
 * parse.
 */
#include "topicreadahead.h"

#include <exception>
#include <system_error>
#include <utility>

#include "pathtext.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ContentTester");

TopicReadAhead::TopicReadAhead(const QList<QByteArray>& files, Parse parse, bool mayRead)
    : files(files), parse(std::move(parse)) {
  // With `kFewFiles` files or fewer, or `mayRead` false, `thread` stays unjoinable, and every
  // other method treats that as the no-thread mode.
  if (!mayRead || files.size() <= kFewFiles) return;
  try {
    thread = std::thread(&TopicReadAhead::xRun, this);
  } catch (const std::system_error& error) {
    XU_LOG_WARNING(kLog) << "No thread to parse the topic files ahead (" << error.what()
                         << "): each is parsed when it is loaded";
  }
}

TopicReadAhead::~TopicReadAhead() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  thread.join();
}

QList<ParsedCommand> TopicReadAhead::next() {
  if (!thread.joinable()) return handedOut < files.size() ? xParse(files.at(handedOut++)) : QList<ParsedCommand>();
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [this] { return !ready.empty(); });
  QList<ParsedCommand> commands = std::move(ready.front());
  ready.pop_front();
  // The reader is woken (a system call) once half the files ahead are taken.
  if (ready.size() <= kAhead / 2) changed.notify_all();
  return commands;
}

void TopicReadAhead::giveBack(QList<ParsedCommand> records) {
  if (!thread.joinable()) return;
  std::lock_guard<std::mutex> lock(mutex);
  spent.push_back(std::move(records));
}

QList<ParsedCommand> TopicReadAhead::xParse(const QByteArray& path) {
  try {
    return parse(path);
  } catch (const std::exception& error) {
    XU_LOG_ERROR(kLog) << "Skipping " << shownPath(path) << ": " << error.what();
    return QList<ParsedCommand>();
  }
}

void TopicReadAhead::xRun() {
  std::vector<QList<ParsedCommand>> done;
  for (const QByteArray& path : files) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return stopping || ready.size() < kAhead; });
      // A stop set by the destructor ends the reader before its next parse, and files not yet
      // parsed are dropped.
      if (stopping) return;
      // `done` was cleared after the last swap, so `spent` is left empty and the records taken
      // here are freed outside the lock.
      done.swap(spent);
    }
    done.clear();
    QList<ParsedCommand> commands = xParse(path);
    {
      std::lock_guard<std::mutex> lock(mutex);
      ready.push_back(std::move(commands));
    }
    changed.notify_all();
  }
}

}  // namespace Dialog
}  // namespace ZE
