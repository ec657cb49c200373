#pragma once
// MatchingResult: the outcome of one match call.
//
// Contract:
// - Holds every accepted (priority, distance, rule) triple, ranked by priority
//   (higher first), then distance (lower first), then insertion order, with
//   per rule the captured variables, the matched text, the number of matched
//   elements and whether a wildcard bound its variables.
// - A rule is recorded again only at a strictly better distance; the older
//   entry stays, so a rule may be listed more than once.
// - `getRule` picks once, at random (Qt's process-wide generator), among the
//   rules of the best (priority, distance) and keeps that pick for good.
// - Rules are not owned. Reading an empty result gives neutral values (null,
//   -1, -1.0, empty, 0, false); nothing throws or logs.
// - Held through a shared pointer; filled and read on one thread.
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <boost/shared_ptr.hpp>

namespace ZE {
namespace Dialog {

class Rule;
class MatchingResult;

using MatchingResultPtr = boost::shared_ptr<MatchingResult>;
using Variables = QHash<QString, QString>;

class MatchingResult {
public:
  // -priority -> distance -> rules in insertion order.
  using Ranking = QMap<int, QMap<float, QList<Rule*>>>;

  MatchingResult() = default;

  // Records one candidate unless the rule already holds a distance that is not
  // greater than `distance`. Empty `variables` keep the stored ones.
  void addResult(int priority, float distance, Rule* rule, const Variables& variables, bool wildcardBound,
                 int elementCount, const QString& text, const QString& context);
  // Appends the rule under (priority, distance) and nothing else.
  void xAddRule(int priority, float distance, Rule* rule);
  // True (and the distance stored) when the rule has no distance yet or a
  // greater one.
  bool xIsBetterDistance(Rule* rule, float distance);
  // Takes the other result's lists per (priority, distance) and the data of
  // their rules; the best distances and the chosen rule stay.
  void merge(const MatchingResultPtr& other);

  bool isEmpty() const { return results.isEmpty(); }
  Rule* getRule();
  int getRuleId();
  float getBestDistance() const;
  QString getText();
  int getElementCount();
  bool hasWildcardVariables();
  Variables getVariables();
  Variables getRuleVariables(Rule* rule) const;
  QString getContext() const { return context; }
  Ranking getResults() const { return results; }
  // Every rule in ranking order, duplicates included.
  QList<Rule*> getRules() const;
  int count() const { return getRules().size(); }
  bool contains(Rule* rule) const { return getRules().contains(rule); }
  // The rules of the highest priority, with their matched texts.
  QList<QPair<Rule*, QString>> getRuleTexts() const;
  // False when empty or when a value of the chosen rule contains "<...>".
  bool hasResolvedVariables();

private:
  // What is known of one rule, kept together so that recording a candidate
  // touches one table.
  struct RuleData {
    float bestDistance = 0.0f;
    bool hasDistance = false;
    bool wildcardBound = false;
    int elementCount = 0;
    QString text;
    Variables variables;
  };
  const RuleData* xData(Rule* rule) const;

  Rule* chosen = nullptr;
  Ranking results;
  QHash<Rule*, RuleData> ruleData;
  QString context;
};

}  // namespace Dialog
}  // namespace ZE
