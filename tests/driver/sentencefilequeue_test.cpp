// The driver's queue of sentence files: set up and written on its threads,
// one or two of each, or (a file needing the model) on the caller's after
// every file handed over before it; each answer kept and each file the same
// whatever the threads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "sanitizers.h"
#if defined(VX_TEST_SANITIZED)
// The sanitizers' runtimes count what their allocators handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "../model/semantic_support.h"
#include "../model/slm_reader.h"
#include "compiler/ruletree.h"
#include "generation/walkrandom.h"
#include "model/dialogmodel.h"
#include "sentencefilequeue.h"

using namespace ZE::Dialog;

namespace {

const char* kPlain =
    "topic: ~plain ()\nlanguage: enu\n"
    "u:([hello hi hey] robot {please}) x\n"
    "u:([a b c d e f g h] [i j k l m n o p] [q r s t u v w x]) y\n";
// A dynamic concept: the walk reads the model as it goes.
const char* kDynamic =
    "topic: ~dynamic ()\nlanguage: enu\n"
    "dynamic: dyn\n"
    "u:(hello robot {~dyn}) y\n";

TEST(SentenceFileQueueTest, FilesAreWrittenInTurnAndEachAnswerIsKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto path = [&](const char* name) { return dir.path() + QLatin1Char('/') + QString::fromUtf8(name); };
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  const boost::shared_ptr<RuleTree> plain = model.execute(semantic_support::records(kPlain));
  const boost::shared_ptr<RuleTree> dynamic = model.execute(semantic_support::records(kDynamic));
  ASSERT_TRUE(plain && dynamic);
  const auto fileOf = [&](const QString& target, const boost::shared_ptr<RuleTree>& topic) {
    return std::unique_ptr<TopicSentences>(new TopicSentences(target, topic, -1));
  };

  // With the default bound, with one file's tables (every file waits for
  // the one before it to be freed) and with less (no file is set up whole
  // ahead: each comes back to be written here); with one thread of each
  // kind and two.
  TopicSentences probe(path("probe.slm"), plain, -1);
  ASSERT_TRUE(probe.prepare(SentenceFileQueue::kMostBytes));
  for (const int threads : {1, 2})
  for (const size_t mostBytes : {SentenceFileQueue::kMostBytes, probe.preparedBytes(), size_t{1}}) {
    SCOPED_TRACE(mostBytes);
    SCOPED_TRACE(threads);
    WalkRandom::setFixedSeed(7);
    SentenceFileQueue queue(mostBytes, threads);
    EXPECT_EQ(queue.add(fileOf(path("shared.slm"), plain)), 0);
    // The set-up takes it and waits for more; the next file alone does not
    // wake it, the one after must.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(queue.add(fileOf(path("missing/plain.slm"), plain)), 1);
    // Needs the model: comes back to be written here, after the files before
    // it (the shared target ends with its lines), before the ones after it.
    EXPECT_EQ(queue.add(fileOf(path("shared.slm"), dynamic)), 2);
    queue.settle(false);
    EXPECT_EQ(queue.add(fileOf(path("plain.slm"), plain)), 3);
    queue.settle(true);
    TopicSentences last(path("last.slm"), plain, -1);
    EXPECT_EQ(queue.writeHere(last), 4);
    queue.finish();
    WalkRandom::clearFixedSeed();

    ASSERT_EQ(queue.size(), 5);
    EXPECT_EQ(queue.written(0), 3 * 2 + 512);
    EXPECT_EQ(queue.written(1), -1);
    EXPECT_EQ(queue.written(2), 1);
    EXPECT_EQ(queue.written(3), 3 * 2 + 512);
    EXPECT_EQ(queue.written(4), 3 * 2 + 512);
    const std::vector<test::SentenceBlock> shared = test::readSentenceBlocks(path("shared.slm"));
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].second, QSet<QString>{"hello robot"});
    EXPECT_EQ(test::readSentenceBlocks(path("plain.slm")).size(), 2u);
    EXPECT_EQ(test::readSentenceBlocks(path("last.slm")).size(), 2u);
  }
}

TEST(SentenceFileQueueTest, ManyFilesEachNeedingTheModelOrNotComeAfterTheFilesBeforeThem) {
  // More files than wait at once, every third needing the model, all to one
  // target (a file is written beside it and renamed over it, so files
  // written at once leave one of them whole). Files needing the model are
  // written when the caller comes back (here: adding more, then finishing),
  // after every file before them: when the last one needs the model, its
  // lines stay.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.path() + QStringLiteral("/one.slm");
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  const boost::shared_ptr<RuleTree> plain = model.execute(semantic_support::records(kPlain));
  const boost::shared_ptr<RuleTree> dynamic = model.execute(semantic_support::records(kDynamic));
  ASSERT_TRUE(plain && dynamic);
  const int more = static_cast<int>(SentenceFileQueue::kWaiting) + 6;
  for (const int threads : {1, 2})
  for (const int count : {more, more + 1}) {
    SCOPED_TRACE(count);
    SCOPED_TRACE(threads);
    SentenceFileQueue queue(size_t{1}, threads);
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(queue.add(std::unique_ptr<TopicSentences>(new TopicSentences(target, i % 3 == 1 ? dynamic : plain, -1))),
                i);
    queue.finish();
    for (int i = 0; i < count; ++i) EXPECT_EQ(queue.written(i), i % 3 == 1 ? 1 : 3 * 2 + 512) << i;
    EXPECT_EQ(test::readSentenceBlocks(target).size(), (count - 1) % 3 == 1 ? 1u : 2u);
  }
}

TEST(SentenceFileQueueTest, EachFileIsTheSameWhateverTheThreads) {
  // Topics sharing a concept, and words with the topics next to them (set
  // up at the same time: the words' texts are made once, by whichever thread
  // asks first), more than wait at once, under one seed: set up and written
  // by one thread of each kind, then by three, every file has the same bytes.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  ASSERT_TRUE(model.execute(semantic_support::records("topic: ~lexicon ()\nlanguage: enu\n"
                                                       "concept:(colour) [red green blue \"dark red\"]\n")));
  std::vector<boost::shared_ptr<RuleTree>> topics;
  for (size_t t = 0; t < SentenceFileQueue::kWaiting + 8; ++t) {
    QString text = QStringLiteral("topic: ~t%1 ()\nlanguage: enu\n"
                                  "u:([hello hi \"good day\"] ~colour {robot} w%1) x\n")
                       .arg(t);
    for (int r = 0; r < 4; ++r)
      text += QStringLiteral("u:(~colour [a%1 b%1 c%1] {d%1 e%1} [f%1 g%1] r%2) y\n").arg(t / 3 * 4 + r).arg(r);
    topics.push_back(model.execute(semantic_support::records(text.toUtf8())));
    ASSERT_TRUE(topics.back());
  }
  const auto writeAll = [&](int threads, const QString& folder) {
    ASSERT_TRUE(QDir().mkpath(folder));
    WalkRandom::setFixedSeed(11);
    SentenceFileQueue queue(SentenceFileQueue::kMostBytes, threads);
    for (size_t t = 0; t < topics.size(); ++t)
      queue.add(std::unique_ptr<TopicSentences>(new TopicSentences(folder + QStringLiteral("/t%1.slm").arg(t), topics[t], -1)));
    queue.finish();
    WalkRandom::clearFixedSeed();
    for (int file = 0; file < queue.size(); ++file) EXPECT_GT(queue.written(file), 0) << file;
  };
  writeAll(1, dir.path() + QStringLiteral("/one"));
  writeAll(3, dir.path() + QStringLiteral("/three"));
  for (size_t t = 0; t < topics.size(); ++t) {
    QFile one(dir.path() + QStringLiteral("/one/t%1.slm").arg(t));
    QFile three(dir.path() + QStringLiteral("/three/t%1.slm").arg(t));
    ASSERT_TRUE(one.open(QIODevice::ReadOnly) && three.open(QIODevice::ReadOnly)) << t;
    const QByteArray bytes = one.readAll();
    EXPECT_TRUE(bytes.contains("dark red")) << t;
    EXPECT_EQ(bytes, three.readAll()) << t;
  }
}

// Bytes the allocator has handed out and not had back.
size_t heapInUse() {
#if defined(VX_TEST_SANITIZED)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// Watches the heap on a thread of its own while it lives: the most it held
// over what it held at the start.
class HeapWatch {
public:
  HeapWatch() : start(heapInUse()), peak(start), watcher([this] {
    while (!done) {
      peak = std::max(peak, heapInUse());
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }) {}
  ~HeapWatch() { stop(); }
  size_t stop() {
    if (watcher.joinable()) {
      done = true;
      watcher.join();
    }
    return peak - start;
  }
  const size_t start;

private:
  size_t peak;
  std::atomic<bool> done{false};
  std::thread watcher;
};

TEST(SentenceFileQueueTest, TheTablesSetUpAheadStayWithinTheBound) {
  // Files of about 7 MiB of walk tables each (16 rules over a concept of
  // 15,000 words), under a bound of 8 MiB: no two files' tables may be held
  // at once, whether waiting to be set up, written or freed. The heap is
  // watched while they are set up and written: its peak over where it
  // started may pass what the bound's tables take on the heap by what
  // writing a file and setting up a rule take, per thread, not by another
  // file.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  QByteArray lexicon = "topic: ~lexicon ()\nlanguage: enu\nconcept:(big) [";
  for (int w = 0; w < 15000; ++w) lexicon += " w" + QByteArray::number(w);
  ASSERT_TRUE(model.execute(semantic_support::records(lexicon + " ]\n")));
  std::vector<boost::shared_ptr<RuleTree>> topics;
  for (int t = 0; t < 6; ++t) {
    QByteArray text = "topic: ~big" + QByteArray::number(t) + " ()\nlanguage: enu\n";
    for (int r = 0; r < 16; ++r) text += "u:(~big r" + QByteArray::number(t * 16 + r) + ") y\n";
    topics.push_back(model.execute(semantic_support::records(text)));
    ASSERT_TRUE(topics.back());
  }
  // One file set up, then written, alone: what its tables take on the heap
  // and what writing it takes besides.
  size_t fileBytes = 0;
  size_t fileHeap = 0;
  size_t writing = 0;
  {
    TopicSentences probe(dir.path() + QStringLiteral("/probe.slm"), topics[0], 1);
    HeapWatch setUp;
    ASSERT_TRUE(probe.prepare(size_t{1} << 30));
    fileBytes = probe.preparedBytes();
    fileHeap = heapInUse() - setUp.start;
    setUp.stop();
    HeapWatch write;
    EXPECT_EQ(probe.write(), 16);
    writing = write.stop();
  }
  const size_t mostBytes = size_t{8} << 20;
  ASSERT_GT(fileBytes, mostBytes / 2) << "two files must not fit together";
  ASSERT_LE(fileBytes, mostBytes);
  const size_t boundHeap = fileHeap * (mostBytes / 1024) / (fileBytes / 1024);

  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    HeapWatch watch;
    {
      SentenceFileQueue queue(mostBytes, threads);
      for (size_t t = 0; t < topics.size(); ++t)
        queue.add(std::unique_ptr<TopicSentences>(
            new TopicSentences(dir.path() + QStringLiteral("/big%1.slm").arg(t), topics[t], 1)));
      queue.finish();
      for (int file = 0; file < queue.size(); ++file) EXPECT_EQ(queue.written(file), 16) << file;
    }
    const size_t peak = watch.stop();
    // Per thread: a file being written, and a few rules' walks being made
    // (one that does not fit is made, then let go).
    const size_t allowed = boundHeap + static_cast<size_t>(threads) * (writing + fileHeap / 4);
    EXPECT_LE(peak, allowed) << "one file's tables take " << fileHeap << " bytes";
  }
}

#if !defined(VX_TEST_THREAD_SANITIZED)
// Exit codes of the child: 0 when every file was written on the caller's
// thread, none being had.
int writeWithoutThreads() {
  alarm(60);  // a queue waiting for a thread it does not have ends here
  // Root is held to no limit on its threads: the child becomes a user no
  // other process runs as (the limit counts all of the user's).
  if (geteuid() == 0 && (setgid(64502) != 0 || setuid(64502) != 0)) return 10;
  const rlimit one{1, 1};
  if (setrlimit(RLIMIT_NPROC, &one) != 0) return 11;
  try {
    std::thread([] {}).join();
    return 12;  // the limit does not hold here: nothing to show
  } catch (const std::system_error&) {
  }
  QTemporaryDir dir;
  if (!dir.isValid()) return 13;
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  const boost::shared_ptr<RuleTree> plain = model.execute(semantic_support::records(kPlain));
  const boost::shared_ptr<RuleTree> dynamic = model.execute(semantic_support::records(kDynamic));
  {
    SentenceFileQueue queue(SentenceFileQueue::kMostBytes, 2);
    try {
      for (int i = 0; i < 4; ++i)
        if (queue.add(std::unique_ptr<TopicSentences>(new TopicSentences(
                dir.path() + QStringLiteral("/t%1.slm").arg(i), i == 2 ? dynamic : plain, -1))) != i)
          return 14;
    } catch (const std::exception&) {
      return 15;  // a caller that catches it still destroys the queue
    }
    queue.finish();
    for (int i = 0; i < 4; ++i)
      if (queue.written(i) != (i == 2 ? 1 : 3 * 2 + 512)) return 16;
  }
  return 0;
}

#endif

TEST(SentenceFileQueueTest, WithoutThreadsEveryFileIsWrittenOnTheCallersThread) {
#if defined(VX_TEST_THREAD_SANITIZED)
  GTEST_SKIP() << "the sanitizer's runtime needs threads of its own";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Ended without exit handlers: a leak checker's would need a thread.
  EXPECT_EXIT(_exit(writeWithoutThreads()), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
