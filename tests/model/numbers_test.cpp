// Numbers in rules and in heard sentences: every sentence written for a rule
// holding numbers (signed, decimal, at a sentence's end, in a concept) is
// answered by that rule, and a model whose rules were cut by an earlier
// reading of numbers is refused rather than answering otherwise.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "zeerror.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::parseFile;

namespace {

// The written sentences of every trigger rule that the fast matchers do not
// answer with that rule, and the number of checks made.
QStringList unansweredSentences(DialogModel& model, const QString& language, int& checks) {
  QStringList unanswered;
  for (ModelRule* rule : model.getRules()) {
    if (!rule || rule->getType() != RuleType::Trigger) continue;
    QStringList written;
    rule->generateSentences(written, -1);
    for (const QString& sentence : written)
      for (const int kind : {MatcherKind::Fast, MatcherKind::FastApproximate}) {
        ++checks;
        if (model.match(sentence, language, RuleModel::Standard, kind, 0.8f)->getRule() != rule)
          unanswered << QStringLiteral("%1 (kind %2, rule %3)").arg(sentence).arg(kind).arg(rule->getDescription());
      }
  }
  return unanswered;
}

}  // namespace

TEST(NumbersTest, EverySentenceWrittenForARuleIsAnsweredByIt) {
  for (const char* language : {"enu", "frf"}) {
    DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
    model.execute(parseFile(QStringLiteral("fixtures/numbers/numbers_%1.top").arg(QLatin1String(language))))
        ->activateAll();
    model.compile();
    int checks = 0;
    const QStringList unanswered = unansweredSentences(model, QLatin1String(language), checks);
    EXPECT_GE(checks, 20) << language;
    EXPECT_TRUE(unanswered.isEmpty()) << language << ": " << unanswered.size() << " of " << checks
                                      << " checks unanswered:\n"
                                      << unanswered.join(QLatin1Char('\n')).toStdString();
  }
}

// Heard text reads a number as a rule word does, wherever it stands.
TEST(NumbersTest, ARuleHoldingANumberAnswersItInAnySentence) {
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  model.execute(parseFile(QStringLiteral("fixtures/numbers/numbers_enu.top")))->activateAll();
  model.compile();
  // The rule's line in the topic.
  const struct {
    const char* heard;
    int line;
  } cases[] = {
      {"it is -2 degrees", 6},      {"pay -2 now", 7},          {"pay -7 euros now", 7},
      {"I counted to 3.", 8},       {"I counted to 3", 8},      {"from -10 to -5 below zero", 9},
      {"version 1.2.3 is out", 13}, {"model x-3.5 now", 14},    {"room 12 please!", 15},
  };
  for (const auto& each : cases) {
    const MatchingResultPtr result = model.match(each.heard, "enu", RuleModel::Standard, MatcherKind::Fast, 0.8f);
    ModelRule* rule = result->isEmpty() ? nullptr : model.getRule(result->getRuleId());
    EXPECT_TRUE(rule && rule->getDescription().endsWith(QStringLiteral("line:%1").arg(each.line)))
        << each.heard << " -> " << (rule ? rule->getDescription().toStdString() : std::string("nothing"));
  }
}

// The fixture was saved by the build whose heard sentences cut every number
// at its point, from the topic beside it (earlier-reading.top), which holds
// "version 1.2.3 is out" and "model x-3.5 now": that build answered them, a
// load here would not, so it is refused with the remedy, and the model keeps
// what it had.
TEST(NumbersTest, AModelSavedUnderTheEarlierReadingOfNumbersIsRefused) {
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  model.execute(parseFile(QStringLiteral("fixtures/numbers/numbers_enu.top")))->activateAll();
  model.compile();
  const int rules = model.getRules().size();
  try {
    model.deserialize(QStringLiteral("fixtures/numbers/earlier-reading.model"));
    ADD_FAILURE() << "loaded; it answers \"version 1.2.3 is out\" with "
                  << model.match("version 1.2.3 is out", "enu", RuleModel::Standard, MatcherKind::Fast, 0.8f)
                         ->getRuleId();
  } catch (const ZE::ZEError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("earlier-reading.model"), std::string::npos) << text;
    EXPECT_NE(text.find("compile the topics again"), std::string::npos) << text;
  }
  EXPECT_EQ(model.getRules().size(), rules);
  EXPECT_FALSE(model.match("it is -2 degrees", "enu", RuleModel::Standard, MatcherKind::Fast, 0.8f)->isEmpty());

  // A model saved now loads and answers its numbers.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  model.serialize(dir.filePath(QStringLiteral("now.model")));
  DialogModel loaded{DataManagerPtr(), ServicePtr(), ServicePtr()};
  loaded.deserialize(dir.filePath(QStringLiteral("now.model")));
  for (const char* heard : {"it is -2 degrees", "version 1.2.3 is out", "I counted to 3."})
    EXPECT_FALSE(loaded.match(heard, "enu", RuleModel::Standard, MatcherKind::Fast, 0.8f)->isEmpty()) << heard;
}
