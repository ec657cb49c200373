// A run that fails on something other than a syntax error (here: memory runs
// out while records are built; records come from blocks, so the allocation
// that fails is the run's first, its argument table) must still end in a
// reported error, and leave the next run unaffected.
#include <gtest/gtest.h>

#include "../support/failing_new.h"
#include "parser/dialogparserprivate.h"
#include "parser/topicgrammar.h"

using ZE::Dialog::DialogParserPrivate;
using ZE::Dialog::ParsedCommand;
using ZE::Dialog::ParseErrorList;
using ZE::Dialog::TopicGrammar;

TEST(GrammarFailure, OutOfMemoryIsReportedAsAnError) {
  const QString text = DialogParserPrivate::normalise("topic: ~t ()\nlanguage: enu\nu:(a b c) d e f");
  DialogParserPrivate front;
  ParseErrorList errors;
  QList<ParsedCommand> records;
  failing_new::failAt(0);
  const bool ok = front.parseText(text, errors, records);
  EXPECT_TRUE(failing_new::stop());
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
