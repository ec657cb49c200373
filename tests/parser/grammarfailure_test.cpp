// A run that fails on something other than a syntax error (here: memory runs
// out while records are built; records come from blocks, so the allocation
// that fails is the run's first, its argument table) must still end in a
// reported error, and leave the next run unaffected.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "parser/dialogparserprivate.h"
#include "parser/topicgrammar.h"

namespace {
// Number of further allocations that succeed before one fails (once);
// negative means no limit.
std::atomic<long> allocationsLeft{-1};
}  // namespace

void* operator new(std::size_t size) {
  if (allocationsLeft.load() == 0) {
    allocationsLeft = -1;
    throw std::bad_alloc();
  }
  if (allocationsLeft.load() > 0) --allocationsLeft;
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

using ZE::Dialog::DialogParserPrivate;
using ZE::Dialog::ParsedCommand;
using ZE::Dialog::ParseErrorList;
using ZE::Dialog::TopicGrammar;

TEST(GrammarFailure, OutOfMemoryIsReportedAsAnError) {
  const QString text = DialogParserPrivate::normalise("topic: ~t ()\nlanguage: enu\nu:(a b c) d e f");
  DialogParserPrivate front;
  ParseErrorList errors;
  QList<ParsedCommand> records;
  allocationsLeft = 0;
  const bool ok = front.parseText(text, errors, records);
  allocationsLeft = -1;
  EXPECT_FALSE(ok);
  EXPECT_TRUE(records.isEmpty());
  ASSERT_EQ(errors.errorCount(), 1);
  EXPECT_TRUE(errors.getErrors()[0].getMessage().startsWith("Parser failure at line "))
      << errors.getErrors()[0].getMessage().toStdString();
  EXPECT_TRUE(errors.getErrors()[0].getMessage().endsWith(": out of memory"));

  TopicGrammar grammar;
  EXPECT_TRUE(grammar.runGrammar(text));
  EXPECT_EQ(grammar.currentRecords().size(), 10);
}
