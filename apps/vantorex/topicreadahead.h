#pragma once
// TopicReadAhead: parses the topic files of a run on a thread of its own, a
// few files ahead of the loading, and hands their records out in order.
//
// Contract:
// - Made with the files (paths as the file system's bytes) and the parse to
//   run on each; the parse then runs on
//   one thread only, the reader's (the caller's for a run of `kFewFiles`
//   files or fewer): whatever it uses belongs to that thread until the
//   reader is gone.
// - `next` answers the records of the next file, waiting for them; it is
//   called at most once per file, in order. A parse that throws is logged
//   and answered with no records, as a file that cannot be read.
// - `giveBack` takes records the caller is done with: the reader frees them
//   before its next parse (memory freed by a thread other than the one that
//   took it goes back to that thread's pools, under their lock; this way
//   the loading thread does not pay for it). Those left are freed with the
//   reader.
// - A run of at most `kFewFiles` files has no thread (`readsAhead` is
//   false): `next` parses each on the caller's thread (and `giveBack` just
//   drops the records). With so few there is at most one parse to overlap
//   with one load, and starting threads cost more than that saved (measured:
//   a lexicon and a topic of 10^6 sentences took 4 ms longer, about 6%;
//   once a process has threads, its allocator also takes locks). Nor has a
//   reader told not to read ahead (`mayRead`), nor one whose thread cannot
//   be started (a limit on threads or memory: logged at level 3, and the
//   run goes on the same way).
// - At most `kAhead` files' records wait; once full, the reader is woken
//   again (a system call for the caller) when half of them were taken. The
//   thread stops after the last file; destruction waits for a parse under
//   way and drops the rest.
#include <QByteArray>
#include <QList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "parser/parsedcommand.h"

namespace ZE {
namespace Dialog {

class TopicReadAhead {
public:
  // Enough files to absorb a hiccup of the reader (a late wake-up, a slow
  // page fault): a content topic parses in a fraction of a millisecond.
  static constexpr size_t kAhead = 16;
  static constexpr int kFewFiles = 2;
  using Parse = std::function<QList<ParsedCommand>(const QByteArray& path)>;

  // `mayRead` false: no thread, whatever the number of files.
  TopicReadAhead(const QList<QByteArray>& files, Parse parse, bool mayRead = true);
  ~TopicReadAhead();
  TopicReadAhead(const TopicReadAhead&) = delete;
  TopicReadAhead& operator=(const TopicReadAhead&) = delete;

  QList<ParsedCommand> next();
  // Whether the files are parsed on a thread of their own.
  bool readsAhead() const { return thread.joinable(); }
  void giveBack(QList<ParsedCommand> records);

private:
  void xRun();
  QList<ParsedCommand> xParse(const QByteArray& path);

  const QList<QByteArray> files;
  const Parse parse;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<QList<ParsedCommand>> ready;
  std::vector<QList<ParsedCommand>> spent;  // given back, not yet freed
  int handedOut = 0;
  bool stopping = false;
  std::thread thread;  // last: started once the rest is set up
};

}  // namespace Dialog
}  // namespace ZE
