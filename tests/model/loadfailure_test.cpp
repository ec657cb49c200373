// A topic that runs out of memory while it loads leaves the model as the
// next topic needs it: whichever allocation fails, a second topic loads,
// compiles and answers.
#include <gtest/gtest.h>

#include <exception>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "../support/failing_new.h"
#include "compiler/ruletree.h"
#include "matching/matchingresult.h"
#include "model/dialogmodel.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

// The first topic of its language (the tokenizer's tables for it are made
// while it loads), with groups of every kind, a wildcard, a concept and
// outputs with alternatives.
const char* kFirst =
    "topic: ~first ()\nlanguage: enu\n"
    "concept:(fruit) [apple pear \"green plum\"]\n"
    "u:(I {really} like _~fruit *) [great fine] $1\n"
    "u:([hi hey {there}] robot) [hello \"good day\"] ~fruit\n"
    "u:(* [cakes tarts] please) sure\n";
const char* kSecond =
    "topic: ~second ()\nlanguage: enu\n"
    "concept:(greeting) [hello hi]\n"
    "u:(~greeting {my} robot) welcome back\n";

QString answer(DialogModel& model, const QString& input) {
  QList<OutputCommand> out;
  model.getOutput(model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f), out);
  QStringList words;
  for (const OutputCommand& command : out)
    if (command.getType() == OutputType::Text) words << command.getArguments();
  return words.join(' ').simplified();
}

TEST(LoadFailureTest, ATopicThatRunsOutOfMemoryLeavesTheModelAsTheNextTopicNeedsIt) {
  const QList<ParsedCommand> first = records(kFirst);
  const QList<ParsedCommand> second = records(kSecond);
  long failures = 0;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
    bool failed = false;
    {
#if defined(__SANITIZE_ADDRESS__)
      // A failed load may still leak pieces of its unfinished automata: the
      // model's state, not those bytes, is what this test checks.
      __lsan::ScopedDisabler failedLoad;
#endif
      failing_new::failAt(n);
      try {
        model.execute(first);
      } catch (const std::exception&) {
      }
      failed = failing_new::stop();
    }
    const boost::shared_ptr<RuleTree> loaded = model.execute(second);
    ASSERT_TRUE(loaded);
    loaded->activateAll();
    model.compile();
      EXPECT_EQ(answer(model, "hi my robot").toStdString(), "welcome back");
    if (!failed) break;
    ++failures;
  }
  // Every allocation of the first topic's loading was made to fail once.
  EXPECT_GT(failures, 20);
}

}  // namespace
