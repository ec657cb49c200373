#include "matching/matchingresult.h"

#include <QtGlobal>

#include "compiler/rule.h"

namespace ZE {
namespace Dialog {

bool MatchingResult::xIsBetterDistance(Rule* rule, float distance) {
  RuleData& data = ruleData[rule];
  if (data.hasDistance && !(data.bestDistance > distance))
    return false;
  data.bestDistance = distance;
  data.hasDistance = true;
  return true;
}

void MatchingResult::xAddRule(int priority, float distance, Rule* rule) {
  results[-priority][distance].append(rule);
}

void MatchingResult::addResult(int priority, float distance, Rule* rule, const Variables& ruleVariables,
                               bool wildcardBound, int elementCount, const QString& text,
                               const QString& resultContext) {
  if (!xIsBetterDistance(rule, distance))
    return;
  xAddRule(priority, distance, rule);
  RuleData& data = ruleData[rule];
  data.text = text;
  data.elementCount = elementCount;
  if (!ruleVariables.isEmpty())
    data.variables = ruleVariables;
  data.wildcardBound = wildcardBound;
  context = resultContext;
}

void MatchingResult::merge(const MatchingResultPtr& other) {
  if (!other || other.get() == this)
    return;
  for (auto priority = other->results.constBegin(); priority != other->results.constEnd(); ++priority) {
    for (auto distance = priority.value().constBegin(); distance != priority.value().constEnd(); ++distance) {
      results[priority.key()][distance.key()] = distance.value();
      for (Rule* rule : distance.value()) {
        // The best distance stays this result's own.
        const RuleData* theirs = other->xData(rule);
        RuleData& mine = ruleData[rule];
        mine.variables = theirs ? theirs->variables : Variables();
        mine.text = theirs ? theirs->text : QString();
        mine.elementCount = theirs ? theirs->elementCount : 0;
        if (theirs && theirs->wildcardBound)
          mine.wildcardBound = true;
      }
    }
  }
}

const MatchingResult::RuleData* MatchingResult::xData(Rule* rule) const {
  if (!rule)
    return nullptr;
  const auto it = ruleData.constFind(rule);
  return it == ruleData.constEnd() ? nullptr : &it.value();
}

Variables MatchingResult::getRuleVariables(Rule* rule) const {
  const RuleData* data = xData(rule);
  return data ? data->variables : Variables();
}

Rule* MatchingResult::getRule() {
  if (chosen || results.isEmpty())
    return chosen;
  const QMap<float, QList<Rule*>>& best = results.first();
  if (best.isEmpty() || best.first().isEmpty())
    return nullptr;
  const QList<Rule*>& ties = best.first();
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
  // Qt's process-wide generator, which the model seeds.
  const int draw = qrand();
QT_WARNING_POP
  chosen = ties.at(draw % ties.size());
  return chosen;
}

int MatchingResult::getRuleId() {
  Rule* rule = getRule();
  return rule ? rule->getId() : -1;
}

float MatchingResult::getBestDistance() const {
  if (results.isEmpty() || results.first().isEmpty())
    return -1.0f;
  return results.first().firstKey();
}

QString MatchingResult::getText() {
  const RuleData* data = xData(getRule());
  return data ? data->text : QString();
}

int MatchingResult::getElementCount() {
  const RuleData* data = xData(getRule());
  return data ? data->elementCount : 0;
}

bool MatchingResult::hasWildcardVariables() {
  const RuleData* data = xData(getRule());
  return data && data->wildcardBound;
}

Variables MatchingResult::getVariables() {
  return getRuleVariables(getRule());
}

QList<Rule*> MatchingResult::getRules() const {
  QList<Rule*> rules;
  for (const auto& byDistance : results)
    for (const QList<Rule*>& list : byDistance)
      rules.append(list);
  return rules;
}

QList<QPair<Rule*, QString>> MatchingResult::getRuleTexts() const {
  QList<QPair<Rule*, QString>> out;
  if (results.isEmpty())
    return out;
  for (const QList<Rule*>& list : results.first())
    for (Rule* rule : list) {
      const RuleData* data = xData(rule);
      out.append(qMakePair(rule, data ? data->text : QString()));
    }
  return out;
}

bool MatchingResult::hasResolvedVariables() {
  Rule* rule = getRule();
  if (!rule)
    return false;
  const RuleData* data = xData(rule);
  if (!data)
    return true;
  for (const QString& value : data->variables)
    if (value.contains(QLatin1String("<...>")))
      return false;
  return true;
}

}  // namespace Dialog
}  // namespace ZE
