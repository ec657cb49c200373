// The fast matchers against the rule-body reference (tests/support): random
// rule sets compiled by the model, sentences drawn from their rules and
// altered, the same rules accepted (fixed seeds); and the answers of a model
// that has answered many calls (through the automaton's table, and with
// activation changes and new content for a dynamic concept between calls)
// against the general walk's first answer on a fresh model, answer by answer.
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
using test::PatternItem;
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

// A topic compiled by the compiler's parts alone, as a model does, that has
// answered no call yet.
struct CompiledTopic {
  explicit CompiledTopic(const QByteArray& topic) {
    model.loadText(topic.constData());
    for (const auto& tree : model.rules->getRuleTrees(QStringLiteral("enu"))) tree->activateAll();
    model.builder->buildDfaGroup(QStringLiteral("enu"), &group);
  }
  ~CompiledTopic() {
    model.rules->clearNodes();
    group.clear();
  }
  DFA automaton() { return group.getDfa(RuleModel::Standard); }
  TokenizedInput heard(const QString& text) { return model.tokenizer->tokenize(text, QStringLiteral("enu")); }

  test::CompilingModel model;
  DfaGroup group;
};

TEST(FastMatcherReferenceTest, TheTableWalkAnswersAsTheGeneralWalkOnAFreshModel) {
  // One table and one tabled matcher for every call, as the model keeps
  // them; each input is also walked once the general way, on that model and
  // on a model that has answered no call: an answer depends on no earlier
  // call (a concept used twice, captured once, included).
  std::mt19937 random(20260614);
  for (int round = 0; round < 150; ++round) {
    const bool large = round % 8 == 0;
    const RandomRuleSet set = test::randomRuleSet(random, large ? 40 : 8, large ? 6 : 3, large ? 6 : 4);
    const QByteArray topic = set.topicText().toUtf8();
    CompiledTopic kept(topic);
    FastMatcher tabled(kept.automaton(), kept.model.rules);
    tabled.setTable(MatchTable::build(kept.automaton()));
    for (int i = 0; i < 30; ++i) {
      const PatternBody& drawn = set.rules.at(random() % set.rules.size());
      const QString text =
          test::mutateSentence(test::randomSentence(set, drawn, random), static_cast<int>(random() % 3), random);
      CompiledTopic fresh(topic);
      const std::string expected = describe(FastMatcher(fresh.automaton(), fresh.model.rules).match(fresh.heard(text)));
      const TokenizedInput heard = kept.heard(text);
      ASSERT_EQ(describe(tabled.match(heard)), expected) << topic.toStdString() << text.toStdString();
      ASSERT_EQ(describe(FastMatcher(kept.automaton(), kept.model.rules).match(heard)), expected)
          << topic.toStdString() << text.toStdString();
    }
  }
}

// A random rule set with a dynamic concept "dyn" and two rules around it,
// and the content the concept is given.
struct DynamicTopic {
  RandomRuleSet set;
  // The two rules around the concept, and the concept as its content now
  // reads (to draw sentences from).
  RandomRuleSet dynamic;

  explicit DynamicTopic(std::mt19937& random, bool large)
      : set(test::randomRuleSet(random, large ? 40 : 8, large ? 6 : 3, large ? 6 : 4)) {
    for (int r = 0; r < 2; ++r) {
      PatternBody body;
      for (int i = 0; i < 3; ++i) {
        PatternItem item;
        item.kind = i == 1 ? PatternItem::Word : PatternItem::Concept;
        item.text = i == 1 ? test::patternWords().at(static_cast<int>(random() % test::patternWords().size()))
                           : QStringLiteral("dyn");
        item.captured = random() % 2 == 0;
        body.push_back(item);
      }
      dynamic.rules.push_back(body);
    }
  }
  QByteArray text() const {
    QString topic = set.topicText();
    topic.insert(topic.indexOf(QLatin1Char('\n'), topic.indexOf(QLatin1String("language:"))) + 1,
                 QStringLiteral("dynamic: dyn\n"));
    for (const PatternBody& rule : dynamic.rules) topic += QStringLiteral("u:(%1) ok\n").arg(test::bodyText(rule));
    return topic.toUtf8();
  }
  // New content: one to three values of one or two words.
  QStringList drawContent(std::mt19937& random) {
    QStringList values;
    PatternItem choice;
    choice.kind = PatternItem::Choice;
    for (int count = 1 + static_cast<int>(random() % 3); count > 0; --count) {
      PatternItem value;
      value.kind = PatternItem::Quote;
      QStringList words;
      for (int n = 1 + static_cast<int>(random() % 2); n > 0; --n) {
        PatternItem word;
        word.text = test::patternWords().at(static_cast<int>(random() % test::patternWords().size()));
        words << word.text;
        value.parts.push_back(word);
      }
      values << words.join(QLatin1Char(' '));
      choice.parts.push_back(value);
    }
    dynamic.concepts = {{QStringLiteral("dyn"), PatternBody{choice}}};
    return values;
  }
  QString drawSentence(std::mt19937& random) const {
    const bool aroundConcept = random() % 3 == 0;
    const RandomRuleSet& from = aroundConcept ? dynamic : set;
    const PatternBody& drawn = from.rules.at(random() % from.rules.size());
    return test::mutateSentence(test::randomSentence(from, drawn, random), static_cast<int>(random() % 3), random);
  }
};

// One change between two calls: a rule (by id) on or off, the topic off or
// on, or new content for the dynamic concept.
struct Change {
  enum Kind { RuleOn, RuleOff, TopicOff, TopicOn, Content } kind;
  int ruleId;
  QStringList content;
  std::string toString() const {
    switch (kind) {
      case RuleOn: return "rule " + std::to_string(ruleId) + " on";
      case RuleOff: return "rule " + std::to_string(ruleId) + " off";
      case TopicOff: return "topic off";
      case TopicOn: return "topic on";
      default: return "content " + content.join(QLatin1Char('|')).toStdString();
    }
  }
};

void apply(const Change& change, DialogModel& model, const boost::shared_ptr<RuleTree>& topic) {
  switch (change.kind) {
    case Change::RuleOn: model.getRule(change.ruleId)->setActive(true); break;
    case Change::RuleOff: model.getRule(change.ruleId)->setActive(false); break;
    case Change::TopicOff: topic->deactivate(); break;
    case Change::TopicOn: topic->activateAll(); break;
    case Change::Content: model.setConcept(QStringLiteral("dyn"), QStringLiteral("enu"), change.content); break;
  }
}

TEST(FastMatcherReferenceTest, AnswersFollowActivationAndContentAsOnAFreshModel) {
  // One model for many calls, as a robot keeps it; between calls rules or
  // the whole topic go off and on again and the dynamic concept gets new
  // content. Each answer is the one a model that was compiled and given the
  // same changes gives to its first call.
  xu::log::CategoryHandle progress = xu::log::addCategory("Dialog.Model.personalData");
  const int progressLevel = progress->level.exchange(xu::log::LogLevel_Warning);
  std::mt19937 random(20260615);
  const QString enu = QStringLiteral("enu");
  const auto load = [](DialogModel& model, const QByteArray& text) {
    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    EXPECT_TRUE(parser.parseContent(text, QStringLiteral("random_enu.top"), records, errors, includes) &&
                errors.isEmpty());
    const boost::shared_ptr<RuleTree> tree = model.execute(records);
    tree->activateAll();
    model.compile();
    return tree;
  };
  for (int round = 0; round < 60; ++round) {
    DynamicTopic topic(random, round % 8 == 0);
    const QByteArray text = topic.text();
    DialogModel kept{DataManagerPtr(), ServicePtr(), ServicePtr()};
    const boost::shared_ptr<RuleTree> keptTopic = load(kept, text);
    QList<int> triggers;
    for (ModelRule* rule : kept.getRules())
      if (rule->getType() == RuleType::Trigger) triggers.append(rule->getId());
    std::vector<Change> changes{{Change::Content, -1, topic.drawContent(random)}};
    apply(changes.back(), kept, keptTopic);
    for (int i = 0; i < 40; ++i) {
      Change change{static_cast<Change::Kind>(random() % 5), -1, QStringList()};
      if (change.kind == Change::RuleOn || change.kind == Change::RuleOff)
        change.ruleId = triggers.at(static_cast<int>(random() % static_cast<unsigned>(triggers.size())));
      if (change.kind == Change::Content) change.content = topic.drawContent(random);
      changes.push_back(change);
      apply(change, kept, keptTopic);
      const QString heard = topic.drawSentence(random);

      DialogModel fresh{DataManagerPtr(), ServicePtr(), ServicePtr()};
      const boost::shared_ptr<RuleTree> freshTopic = load(fresh, text);
      for (const Change& each : changes) apply(each, fresh, freshTopic);
      for (int kind : {MatcherKind::Fast, MatcherKind::FastApproximate}) {
        // The facade draws the chosen rule within the call.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        qsrand(7);
        const std::string expected = describe(fresh.match(heard, enu, RuleModel::Standard, kind, 0.8f));
        qsrand(7);
        QT_WARNING_POP
        ASSERT_EQ(describe(kept.match(heard, enu, RuleModel::Standard, kind, 0.8f)), expected)
            << text.toStdString() << heard.toStdString() << " kind " << kind << " after " << change.toString();
      }
    }
  }
  progress->level = progressLevel;
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
