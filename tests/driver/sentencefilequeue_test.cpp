// The driver's queue of sentence files: set up and written on its threads,
// one or two of each, or (a file needing the model) on the caller's after
// every file handed over before it; each answer kept and each file the same
// whatever the threads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>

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

  // With the default bound, and with one so small that every file waits for
  // the one before it to be written; with one thread of each kind and two.
  for (const int threads : {1, 2})
  for (const size_t mostBytes : {SentenceFileQueue::kMostBytes, size_t{1}}) {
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

}  // namespace
