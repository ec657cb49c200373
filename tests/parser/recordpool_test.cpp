// Records come from per-thread blocks; these cases free them elsewhere and
// later than the thread that made them. Run under the sanitizers, a block
// freed too early or never shows as a use after free or a leak.
#include <gtest/gtest.h>

#include <QList>
#include <QVector>
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#define VX_FAILING_NEW_CONTROLS_ONLY
#include "../support/failing_new.h"
#include "parser/dialogparser.h"
#include "parser/parsedcommand.h"

using ZE::Dialog::DialogParser;
using ZE::Dialog::ParsedCommand;

namespace {

// Several blocks' worth of records, each telling its index.
QList<ParsedCommand> makeRecords(int count, int first = 0) {
  QList<ParsedCommand> records;
  for (int i = 0; i < count; ++i)
    records.append(ParsedCommand(QStringLiteral("word"), QString::number(first + i), first + i, 1));
  return records;
}

void expectIntact(const QList<ParsedCommand>& records, int first = 0) {
  for (int i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records.at(i).getPosition(), first + i);
    ASSERT_EQ(records.at(i).getArgument(0), QString::number(first + i));
  }
}

std::mutex madeAtExitMutex;
QList<ParsedCommand> madeAtExit;
long allocationsAtExit = -1;

void makeRecordsAtExit() {
  const QList<ParsedCommand> records = makeRecords(3, 100);
  std::lock_guard<std::mutex> lock(madeAtExitMutex);
  madeAtExit = records;
}

// Made before the thread's first record, so it is destroyed while the thread
// still cuts records from its block: the C library destroys a thread's
// thread-local objects before it runs the destructors of its keys.
struct MakesRecordsAtExit {
  ~MakesRecordsAtExit() { makeRecordsAtExit(); }
};

// A key's destructor that makes records once the pool let go of the thread's
// block. It comes back for a second round first: destructors run round after
// round while a key still holds a value, so by the second round the pool's
// own key (whatever its place among the keys) has retired the block.
pthread_key_t lateKey;
const bool lateKeyMade = pthread_key_create(&lateKey, [](void* round) {
  if (round == &lateKey) {
    pthread_setspecific(lateKey, &lateKeyMade);
    return;
  }
  failing_new::countOnly();
  makeRecordsAtExit();
  allocationsAtExit = failing_new::counted();
  failing_new::stop();
}) == 0;

struct CountedParse {
  int records = 0;
  long allocations = 0;
};

// One parse of a topic of many rules, its allocations through `new` counted.
CountedParse countedParse(int rules) {
  QByteArray topic = "topic: ~many ()\nlanguage: enu\n";
  for (int i = 0; i < rules; ++i) topic += "u:(hello robot) hi there\n";
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<ZE::Dialog::Error> errors;
  QStringList includes;
  failing_new::countOnly();
  const bool ok = parser.parseContent(topic, QStringLiteral("many"), records, errors, includes);
  CountedParse counted;
  counted.allocations = failing_new::counted();
  failing_new::stop();
  EXPECT_TRUE(ok);
  counted.records = records.size();
  return counted;
}

}  // namespace

// A thread cuts its records from one block after another for as long as it
// lives: a parse of many blocks' worth of records takes one allocation per
// block (a block is 16 KB, a record's slot the record and one word) beyond
// what a parse of one rule takes, on any thread and in any parse.
TEST(RecordPool, AThreadTakesOneAllocationPerBlockOfRecords) {
  constexpr long kSlotBytes = sizeof(ParsedCommand) + sizeof(void*);
  const auto expectPooled = [](const char* thread) {
    const long own = countedParse(1).allocations;
    for (int parse = 0; parse < 2; ++parse) {
      const CountedParse counted = countedParse(5000);
      // The first and the last block are cut in part.
      const long blocks = counted.records * kSlotBytes / (16 * 1024) + 2;
      EXPECT_GT(blocks, 20) << thread;
      EXPECT_LE(counted.allocations, own + blocks) << thread << ", parse " << parse;
    }
  };
  expectPooled("main thread");
  std::thread other(expectPooled, "other thread");
  other.join();
}

TEST(RecordPool, RecordsOutliveTheThreadThatMadeThem) {
  QList<ParsedCommand> records;
  std::thread maker([&records] { records = makeRecords(5000); });
  maker.join();
  expectIntact(records);
  // Copies detach record by record: the copy's records are new ones.
  QList<ParsedCommand> copy = records;
  copy[0].position = -7;
  records = QList<ParsedCommand>();
  EXPECT_EQ(copy.at(0).getPosition(), -7);
  expectIntact(copy.mid(1), 1);
}

TEST(RecordPool, RecordsFreedOnOtherThreadsWhileMoreAreMade) {
  constexpr int kThreads = 4;
  std::vector<QList<ParsedCommand>> lists;
  for (int i = 0; i < kThreads; ++i) lists.push_back(makeRecords(3000, i * 3000));
  std::atomic<int> intact{0};
  std::vector<std::thread> freers;
  for (int i = 0; i < kThreads; ++i) {
    freers.emplace_back([&lists, &intact, i] {
      QList<ParsedCommand> mine;
      mine.swap(lists[i]);
      bool ok = true;
      for (int j = 0; j < mine.size(); ++j) ok = ok && mine.at(j).getPosition() == i * 3000 + j;
      if (ok) ++intact;
    });
  }
  const QList<ParsedCommand> meanwhile = makeRecords(3000);
  for (std::thread& freer : freers) freer.join();
  EXPECT_EQ(intact.load(), kThreads);
  expectIntact(meanwhile);
}

// Records made while a thread ends: by its thread-local objects' destructors
// (its block still in use) and after the pool retired its block (each record
// then takes a block of its own, held by nobody but the record).
TEST(RecordPool, RecordsMadeWhileAThreadEnds) {
  ASSERT_TRUE(lateKeyMade);
  for (const bool afterRetiring : {false, true}) {
    const char* const when = afterRetiring ? "after the block was retired" : "by a thread-local object";
    allocationsAtExit = -1;
    std::thread maker([afterRetiring] {
      if (afterRetiring) {
        pthread_setspecific(lateKey, &lateKey);
      } else {
        static thread_local MakesRecordsAtExit atExit;
        static_cast<void>(&atExit);
      }
      const QList<ParsedCommand> during = makeRecords(10);
      EXPECT_EQ(during.size(), 10);
    });
    maker.join();
    std::lock_guard<std::mutex> lock(madeAtExitMutex);
    expectIntact(madeAtExit, 100);
    EXPECT_EQ(madeAtExit.size(), 3) << when;
    if (afterRetiring) {
      EXPECT_GE(allocationsAtExit, 3) << "one block per record";
    }
    madeAtExit = QList<ParsedCommand>();
  }
}

TEST(RecordPool, RecordsStoredInlineAreBuiltInPlace) {
  QVector<ParsedCommand> stored(2);
  stored[1] = ParsedCommand(QStringLiteral("word"), QStringLiteral("x"), 4, 2);
  stored.append(stored.at(1));
  EXPECT_EQ(stored.size(), 3);
  EXPECT_EQ(stored.at(2).getArgument(0), QStringLiteral("x"));
}

#if defined(__SANITIZE_ADDRESS__)
TEST(RecordPoolDeathTest, RecordUsedAfterFreeIsReported) {
  EXPECT_DEATH(
      {
        ParsedCommand* volatile record = new ParsedCommand(QStringLiteral("word"), QStringLiteral("x"), 1, 1);
        delete record;
        volatile int position = record->position;
        static_cast<void>(position);
      },
      "use-after-poison");
}
#endif
