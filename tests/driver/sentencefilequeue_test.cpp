// The driver's queue of sentence files: written in the order handed over,
// on its thread or the caller's, each answer kept.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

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
  WalkRandom::setFixedSeed(7);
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

  SentenceFileQueue queue;
  EXPECT_EQ(queue.add(detached(path("shared.slm"))), 0);
  EXPECT_EQ(queue.add(detached(path("missing/plain.slm"))), 1);
  // Written here after the files before it: the shared target ends with
  // its lines.
  TopicSentences needsModel(path("shared.slm"), dynamic, -1);
  ASSERT_FALSE(needsModel.prepare(size_t{1} << 20));
  EXPECT_EQ(queue.writeHere(needsModel), 2);
  EXPECT_EQ(queue.add(detached(path("plain.slm"))), 3);
  queue.finish();
  WalkRandom::clearFixedSeed();

  ASSERT_EQ(queue.size(), 4);
  EXPECT_EQ(queue.written(0), 3 * 2 + 512);
  EXPECT_EQ(queue.written(1), -1);
  EXPECT_EQ(queue.written(2), 1);
  EXPECT_EQ(queue.written(3), 3 * 2 + 512);
  const std::vector<test::SentenceBlock> shared = test::readSentenceBlocks(path("shared.slm"));
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0].second, QSet<QString>{"hello robot"});
  EXPECT_EQ(test::readSentenceBlocks(path("plain.slm")).size(), 2u);
}

}  // namespace
