// The fast matchers against the rule-body reference (tests/support): random
// rule sets compiled by the model, sentences drawn from their rules and
// altered, the same rules accepted (fixed seeds); and the fast matcher's walk
// through the automaton's table against its general walk, answer by answer.
#include <gtest/gtest.h>

#include <QSet>
#include <random>
#include <string>

#include "../compiler/modelbuilder_support.h"
#include "../support/random_patterns.h"
#include "../support/rule_reference.h"
#include "compiler/dfagroup.h"
#include "compiler/modelrule.h"
#include "compiler/rule.h"
#include "compiler/ruletree.h"
#include "elements/dlgelement.h"
#include "elements/tokenizer.h"
#include "matching/fastapproximatematcher.h"
#include "matching/fastmatcher.h"
#include "matching/matchtable.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

namespace ZE {
namespace Dialog {
namespace {

using test::HeardToken;
using test::PatternBody;
using test::RandomRuleSet;
using test::RuleReference;

// The topic lines of the rules a result holds.
QSet<int> acceptedLines(const MatchingResultPtr& result) {
  QSet<int> lines;
  for (Rule* rule : result->getRules()) lines.insert(rule->getLine());
  return lines;
}

bool hitLimit(const xu::log::CapturingSink& sink) {
  for (const auto& record : sink.records())
    if (record.category == "Dialog.FastMatcher") return true;
  return false;
}

TEST(FastMatcherReferenceTest, FastMatchersAcceptWhatTheRuleBodiesAccept) {
  // Hundreds of compilations: their progress lines would only be noise.
  xu::log::CategoryHandle progress = xu::log::addCategory("Dialog.Model.personalData");
  const int progressLevel = progress->level.exchange(xu::log::LogLevel_Warning);
  const QString enu = QStringLiteral("enu");
  std::mt19937 random(20260613);
  int compared = 0;
  int accepted = 0;
  int cut = 0;
  for (int round = 0; round < 300; ++round) {
    // Small sets mostly, larger ones now and then (nodes of many links).
    const bool large = round % 8 == 0;
    const RandomRuleSet set = test::randomRuleSet(random, large ? 40 : 8, large ? 6 : 3, large ? 6 : 4);
    const std::string topic = set.topicText().toStdString();
    DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    ASSERT_TRUE(parser.parseContent(set.topicText().toUtf8(), QStringLiteral("random_enu.top"), records, errors,
                                    includes) && errors.isEmpty())
        << topic;
    model.execute(records)->activateAll();
    model.compile();
    Tokenizer tokenizer(model.getElementManager());

    for (int i = 0; i < 30; ++i) {
      const PatternBody& drawn = set.rules.at(random() % set.rules.size());
      const QString text =
          test::mutateSentence(test::randomSentence(set, drawn, random), static_cast<int>(random() % 3), random);
      QVector<HeardToken> heard;
      for (DlgElement* token : tokenizer.tokenize(text, enu).words)
        heard.append(HeardToken{token->getName(), token->isType(ElementType::Punctuation)});
      if (heard.isEmpty()) continue;
      RuleReference reference(set, heard);
      QSet<int> exact;
      QSet<int> dropping;
      for (size_t r = 0; r < set.rules.size(); ++r) {
        if (reference.acceptsWholeInput(set.rules[r])) exact.insert(set.lineOfRule(r));
        if (reference.acceptsDroppingWords(set.rules[r], FastApproximateMatcher::kDefaultRetryWildcardLimit))
          dropping.insert(set.lineOfRule(r));
      }
      const std::string what = topic + "heard: " + text.toStdString();
      xu::log::CapturingSink sink;
      ASSERT_EQ(acceptedLines(model.match(text, enu, 4, MatcherKind::Fast, 0.8f)), exact) << what;
      const MatchingResultPtr approximate = model.match(text, enu, 4, MatcherKind::FastApproximate, 0.8f);
      ++compared;
      accepted += exact.isEmpty() ? 0 : 1;
      if (heard.size() > FastApproximateMatcher::kDefaultWildcardAlternativeLimit) continue;
      if (hitLimit(sink)) {
        ++cut;
        continue;
      }
      ASSERT_EQ(acceptedLines(approximate), dropping) << what;
    }
  }
  progress->level = progressLevel;
  // The draws keep both sides of the comparison busy.
  EXPECT_GT(accepted, compared / 5);
  EXPECT_LT(accepted, compared * 4 / 5);
  EXPECT_LT(cut, compared / 100);
}

// Everything a result tells, the ranking with exact distances, each rule's
// text and variables, and the draw under a fixed seed.
std::string describe(const MatchingResultPtr& result) {
  QStringList parts;
  const MatchingResult::Ranking ranking = result->getResults();
  for (auto p = ranking.constBegin(); p != ranking.constEnd(); ++p)
    for (auto d = p.value().constBegin(); d != p.value().constEnd(); ++d)
      for (Rule* rule : d.value()) {
        QStringList variables;
        const Variables captured = result->getRuleVariables(rule);
        for (auto v = captured.constBegin(); v != captured.constEnd(); ++v) variables << v.key() + "=" + v.value();
        variables.sort();
        parts << QStringLiteral("%1/%2/%3{%4}")
                     .arg(p.key())
                     .arg(static_cast<double>(d.key()), 0, 'g', 9)
                     .arg(rule->getId())
                     .arg(variables.join(","));
      }
  for (const auto& each : result->getRuleTexts()) parts << QString::number(each.first->getId()) + ":" + each.second;
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
  qsrand(7);
QT_WARNING_POP
  parts << QStringLiteral("%1 %2 %3 %4").arg(result->getRuleId()).arg(result->getText()).arg(result->getElementCount())
               .arg(result->hasWildcardVariables());
  return parts.join(" | ").toStdString();
}

TEST(FastMatcherReferenceTest, TheTableWalkAnswersAsTheGeneralWalk) {
  std::mt19937 random(20260614);
  for (int round = 0; round < 150; ++round) {
    const bool large = round % 8 == 0;
    const RandomRuleSet set = test::randomRuleSet(random, large ? 40 : 8, large ? 6 : 3, large ? 6 : 4);
    test::CompilingModel model;
    const QByteArray topic = set.topicText().toUtf8();
    model.loadText(topic.constData());
    for (const auto& tree : model.rules->getRuleTrees(QStringLiteral("enu"))) tree->activateAll();
    DfaGroup group;
    model.builder->buildDfaGroup(QStringLiteral("enu"), &group);
    const DFA automaton = group.getDfa(RuleModel::Standard);
    const MatchTablePtr table = MatchTable::build(automaton);
    for (int i = 0; i < 30; ++i) {
      const PatternBody& drawn = set.rules.at(random() % set.rules.size());
      const QString text =
          test::mutateSentence(test::randomSentence(set, drawn, random), static_cast<int>(random() % 3), random);
      const TokenizedInput heard = model.tokenizer->tokenize(text, QStringLiteral("enu"));
      FastMatcher general(automaton, model.rules);
      FastMatcher tabled(automaton, model.rules);
      tabled.setTable(table);
      // Entering a concept hands it the link's captures for good, and an
      // entry without captures reads what the last one left: each walk
      // answers a second time, from what its first walk of the same input
      // left, which is the same for both.
      general.match(heard);
      const std::string expected = describe(general.match(heard));
      tabled.match(heard);
      ASSERT_EQ(describe(tabled.match(heard)), expected) << topic.toStdString() << text.toStdString();
    }
    model.rules->clearNodes();
    group.clear();
  }
}

TEST(FastMatcherReferenceTest, TheTableWalkFollowsActivationAsTheGeneralWalk) {
  // One table and one tabled matcher for many calls, as the model keeps
  // them; between calls rules or the whole topic go off and on again.
  std::mt19937 random(20260615);
  const QString enu = QStringLiteral("enu");
  for (int round = 0; round < 60; ++round) {
    const bool large = round % 8 == 0;
    const RandomRuleSet set = test::randomRuleSet(random, large ? 40 : 8, large ? 6 : 3, large ? 6 : 4);
    test::CompilingModel model;
    const QByteArray topic = set.topicText().toUtf8();
    model.loadText(topic.constData());
    const boost::shared_ptr<RuleTree> tree = model.rules->getRuleTrees(enu).front();
    tree->activateAll();
    DfaGroup group;
    model.builder->buildDfaGroup(enu, &group);
    const DFA automaton = group.getDfa(RuleModel::Standard);
    QList<ModelRule*> triggers;
    for (ModelRule* rule : model.rules->getRules())
      if (rule->getType() == RuleType::Trigger) triggers.append(rule);
    ASSERT_FALSE(triggers.isEmpty()) << topic.toStdString();
    FastMatcher tabled(automaton, model.rules);
    tabled.setTable(MatchTable::build(automaton));
    for (int i = 0; i < 40; ++i) {
      std::string change;
      switch (random() % 4) {
        case 0:
        case 1: {
          ModelRule* rule = triggers.at(static_cast<int>(random() % static_cast<unsigned>(triggers.size())));
          const bool on = !rule->isActive();
          rule->setActive(on);
          change = (on ? "on " : "off ") + std::to_string(rule->getLine());
          break;
        }
        case 2:
          tree->deactivate();
          change = "topic off";
          break;
        default:
          tree->activateAll();
          change = "topic on";
      }
      const PatternBody& drawn = set.rules.at(random() % set.rules.size());
      const QString text =
          test::mutateSentence(test::randomSentence(set, drawn, random), static_cast<int>(random() % 3), random);
      const TokenizedInput heard = model.tokenizer->tokenize(text, enu);
      FastMatcher general(automaton, model.rules);
      // Twice each, as above: what concepts keep of the first walk.
      general.match(heard);
      const std::string expected = describe(general.match(heard));
      tabled.match(heard);
      ASSERT_EQ(describe(tabled.match(heard)), expected)
          << topic.toStdString() << text.toStdString() << " after " << change;
    }
    model.rules->clearNodes();
    group.clear();
  }
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
