// The sentence file queue when memory runs out, at any allocation from the
// first file handed over to the last written: no thread lets an exception
// out (the process would end), every file handed over is answered, whole or
// -1, and no temporary file is left.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <new>

#include "../model/semantic_support.h"
#include "sanitizers.h"
#include "../support/failing_new.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "sentencefilequeue.h"

using namespace ZE::Dialog;

namespace {

const char* kPlain =
    "topic: ~plain ()\nlanguage: enu\n"
    "u:([hello hi hey] robot {please}) x\n"
    "u:([a b c d e f g h] [i j k l m n o p] [q r s t u v w x]) y\n";
// Its walks read the model as they go: written on the caller's thread.
const char* kDynamic =
    "topic: ~dynamic ()\nlanguage: enu\n"
    "dynamic: dyn\n"
    "u:(hello robot {~dyn}) y\n";

TEST(SentenceFileQueueFailureTest, NoThreadLetsAnExceptionOutWhereverMemoryRunsOut) {
#if defined(VX_TEST_SANITIZED) && !defined(VX_TEST_THREAD_SANITIZED)
  // A subset construction that fails part way still leaks the states it
  // made, on the set-up threads, where the leak checker cannot be told to
  // look away.
  GTEST_SKIP() << "a failed subset construction leaks its states";
#endif
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  const boost::shared_ptr<RuleTree> plain = model.execute(semantic_support::records(kPlain));
  const boost::shared_ptr<RuleTree> dynamic = model.execute(semantic_support::records(kDynamic));
  ASSERT_TRUE(plain && dynamic);
  const qint64 kPlainLines = 3 * 2 + 512;
  // The third file needs the model; the others are set up ahead.
  const auto isDynamic = [](int file) { return file == 2; };
  long failures = 0;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);
    bool failed = false;
    {
      SentenceFileQueue queue(SentenceFileQueue::kMostBytes, 2);
      failing_new::failAt(n);
      int handedOver = 0;
      bool needsModel[4] = {};  // of the files handed over, by their number
      for (int file = 0; file < 4; ++file) {
        try {
          const QString target = dir.filePath(QString("f%1.slm").arg(file));
          std::unique_ptr<TopicSentences> sentences(new TopicSentences(target, isDynamic(file) ? dynamic : plain, -1));
          queue.add(std::move(sentences));
          needsModel[handedOver++] = isDynamic(file);
        } catch (const std::bad_alloc&) {
          // The caller's own step failed: that file is not handed over.
        }
      }
      queue.finish();
      failed = failing_new::stop();
      ASSERT_EQ(queue.size(), handedOver);
      for (int file = 0; file < queue.size(); ++file) {
        const qint64 written = queue.written(file);
        if (!failed || written != -1) {
          EXPECT_EQ(written, needsModel[file] ? 1 : kPlainLines) << file;
        }
      }
    }
    EXPECT_TRUE(folder.entryList({"*.part"}, QDir::Files).isEmpty());
    if (!failed) break;
    ++failures;
  }
  EXPECT_GT(failures, 20);
}

}  // namespace
