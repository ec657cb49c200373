#include "matching/matchingresult.h"

#include <QtGlobal>

#include "compiler/rule.h"

namespace ZE {
namespace Dialog {

bool MatchingResult::xIsBetterDistance(Rule* rule, float distance) {
  auto it = bestDistances.constFind(rule);
  if (it != bestDistances.constEnd() && !(it.value() > distance))
    return false;
  bestDistances.insert(rule, distance);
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
  texts.insert(rule, text);
  elementCounts.insert(rule, elementCount);
  if (!ruleVariables.isEmpty())
    variables.insert(rule, ruleVariables);
  if (wildcardBound)
    wildcardRules.insert(rule);
  else
    wildcardRules.remove(rule);
  context = resultContext;
}

void MatchingResult::merge(const MatchingResultPtr& other) {
  if (!other || other.get() == this)
    return;
  for (auto priority = other->results.constBegin(); priority != other->results.constEnd(); ++priority) {
    for (auto distance = priority.value().constBegin(); distance != priority.value().constEnd(); ++distance) {
      results[priority.key()][distance.key()] = distance.value();
      for (Rule* rule : distance.value()) {
        variables.insert(rule, other->variables.value(rule));
        texts.insert(rule, other->texts.value(rule));
        elementCounts.insert(rule, other->elementCounts.value(rule));
        if (other->wildcardRules.contains(rule))
          wildcardRules.insert(rule);
      }
    }
  }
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
  Rule* rule = getRule();
  return rule ? texts.value(rule) : QString();
}

int MatchingResult::getElementCount() {
  Rule* rule = getRule();
  return rule ? elementCounts.value(rule) : 0;
}

bool MatchingResult::hasWildcardVariables() {
  Rule* rule = getRule();
  return rule && wildcardRules.contains(rule);
}

Variables MatchingResult::getVariables() {
  Rule* rule = getRule();
  return rule ? variables.value(rule) : Variables();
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
    for (Rule* rule : list)
      out.append(qMakePair(rule, texts.value(rule)));
  return out;
}

bool MatchingResult::hasResolvedVariables() {
  Rule* rule = getRule();
  if (!rule)
    return false;
  const Variables values = variables.value(rule);
  for (const QString& value : values)
    if (value.contains(QLatin1String("<...>")))
      return false;
  return true;
}

}  // namespace Dialog
}  // namespace ZE
