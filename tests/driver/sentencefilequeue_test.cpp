// The driver's queue of sentence files: written in the order handed over,
// on its thread or the caller's, each answer kept.
#include <gtest/gtest.h>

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
  // the one before it to be written.
  for (const size_t mostBytes : {SentenceFileQueue::kMostBytes, size_t{1}}) {
    SCOPED_TRACE(mostBytes);
    WalkRandom::setFixedSeed(7);
    SentenceFileQueue queue(mostBytes);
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

TEST(SentenceFileQueueTest, ManyFilesEachNeedingTheModelOrNotComeOutInOrder) {
  // More files than wait at once, every third needing the model, all to one
  // target: the last one's lines stay. Files needing the model are written
  // when the caller comes back (here: adding more, then finishing).
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.path() + QStringLiteral("/one.slm");
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  const boost::shared_ptr<RuleTree> plain = model.execute(semantic_support::records(kPlain));
  const boost::shared_ptr<RuleTree> dynamic = model.execute(semantic_support::records(kDynamic));
  ASSERT_TRUE(plain && dynamic);
  const int more = static_cast<int>(SentenceFileQueue::kWaiting) + 6;
  for (const int count : {more, more + 1}) {
    SCOPED_TRACE(count);
    SentenceFileQueue queue(size_t{1});
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(queue.add(std::unique_ptr<TopicSentences>(new TopicSentences(target, i % 3 == 1 ? dynamic : plain, -1))),
                i);
    queue.finish();
    for (int i = 0; i < count; ++i) EXPECT_EQ(queue.written(i), i % 3 == 1 ? 1 : 3 * 2 + 512) << i;
    EXPECT_EQ(test::readSentenceBlocks(target).size(), (count - 1) % 3 == 1 ? 1u : 2u);
  }
}

}  // namespace
