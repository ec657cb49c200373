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
  const auto detached = [&](const QString& target) {
    std::unique_ptr<TopicSentences> file(new TopicSentences(target, plain, -1));
    EXPECT_TRUE(file->prepare(size_t{1} << 20));
    return file;
  };

  // With the default bound, and with one so small that every file waits for
  // the one before it to be written.
  for (const size_t mostBytes : {SentenceFileQueue::kMostBytes, size_t{1}}) {
    SCOPED_TRACE(mostBytes);
    WalkRandom::setFixedSeed(7);
    SentenceFileQueue queue(mostBytes);
    EXPECT_EQ(queue.add(detached(path("shared.slm"))), 0);
    // The thread writes it and waits for more; the next file alone does not
    // wake it, the one after must (or, under the small bound, wait for it).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(queue.add(detached(path("missing/plain.slm"))), 1);
    EXPECT_EQ(queue.add(detached(path("plain.slm"))), 2);
    // Written here after the files before it: the shared target ends with
    // its lines.
    TopicSentences needsModel(path("shared.slm"), dynamic, -1);
    ASSERT_FALSE(needsModel.prepare(size_t{1} << 20));
    EXPECT_EQ(queue.writeHere(needsModel), 3);
    queue.finish();
    WalkRandom::clearFixedSeed();

    ASSERT_EQ(queue.size(), 4);
    EXPECT_EQ(queue.written(0), 3 * 2 + 512);
    EXPECT_EQ(queue.written(1), -1);
    EXPECT_EQ(queue.written(2), 3 * 2 + 512);
    EXPECT_EQ(queue.written(3), 1);
    const std::vector<test::SentenceBlock> shared = test::readSentenceBlocks(path("shared.slm"));
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].second, QSet<QString>{"hello robot"});
    EXPECT_EQ(test::readSentenceBlocks(path("plain.slm")).size(), 2u);
  }
}

}  // namespace
