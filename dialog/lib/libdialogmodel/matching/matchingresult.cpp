/*
 * Gathers the rules accepted by one or more walks, ranks them by priority then distance, and picks
 * one. Each acceptance is an Entry (negated priority as key, distance, rule); per-rule data (best
 * distance, text or text writer, variables, element count, wildcard flag) lives in `ruleData`,
 * found by a linear scan while it is small and through `ruleIndex` from kIndexedFrom records on.
 * Ranking, merging and picking treat distances that `xSameDistance` accepts as one class.
 * `getRule` draws once among the best ties and caches the pick in `chosen` until `clear`.
 */
#include "matching/matchingresult.h"

#include <QtGlobal>
#include <algorithm>

#include "compiler/rule.h"

namespace ZE {
namespace Dialog {

const MatchingResult::RuleData* MatchingResult::xData(Rule* rule) const {
  if (!rule)
    return nullptr;
  // Small record sets are scanned; the index holds vector positions, which stay valid because
  // records are only appended or all cleared together with the index.
  if (ruleData.size() < kIndexedFrom) {
    for (const RuleData& data : ruleData)
      if (data.rule == rule)
        return &data;
    return nullptr;
  }
  const auto it = ruleIndex.constFind(rule);
  return it == ruleIndex.constEnd() ? nullptr : &ruleData[static_cast<size_t>(it.value())];
}

MatchingResult::RuleData& MatchingResult::xDataFor(Rule* rule) {
  if (const RuleData* known = xData(rule))
    return const_cast<RuleData&>(*known);
  RuleData made;
  made.rule = rule;
  ruleData.push_back(made);
  // Reaching kIndexedFrom records indexes them all at once; each later record is added as it
  // comes. A reference returned here is invalidated by the next new record.
  if (ruleData.size() == kIndexedFrom) {
    for (size_t i = 0; i < ruleData.size(); ++i)
      ruleIndex.insert(ruleData[i].rule, static_cast<int>(i));
  } else if (ruleData.size() > kIndexedFrom) {
    ruleIndex.insert(rule, static_cast<int>(ruleData.size() - 1));
  }
  return ruleData.back();
}

std::vector<MatchingResult::Entry> MatchingResult::xRanked() const {
  std::vector<Entry> ranked(entries.begin(), entries.end());
  // Stable, so entries of equal key and distance keep their recording order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.distance < b.distance;
  });
  // A distance map keeps the first key of a class of equal distances.
  for (size_t i = 1; i < ranked.size(); ++i)
    if (ranked[i].key == ranked[i - 1].key && xSameDistance(ranked[i].distance, ranked[i - 1].distance))
      ranked[i].distance = ranked[i - 1].distance;
  return ranked;
}

bool MatchingResult::xIsBetterDistance(Rule* rule, float distance) {
  RuleData& data = xDataFor(rule);
  // Only a strictly smaller distance replaces the rule's best; a second 0.3 after a 0.3 is
  // dropped.
  if (data.hasDistance && !(data.bestDistance > distance))
    return false;
  data.bestDistance = distance;
  data.hasDistance = true;
  return true;
}

void MatchingResult::xAddRule(int priority, float distance, Rule* rule) {
  // Negated so that ascending keys put higher priority first: priority 5 gets key -5 and ranks
  // before priority 0.
  entries.push_back(Entry{-priority, distance, rule});
}

void MatchingResult::clear() {
  // Emptied in place: the room for the usual one or two records stays.
  chosen = nullptr;
  source = 0;
  entries.clear();
  ruleData.clear();
  ruleIndex.clear();
  context.clear();
}

void MatchingResult::addResult(int priority, float distance, Rule* rule, const Variables& ruleVariables,
                               bool wildcardBound, int elementCount, const QString& text,
                               const QString& resultContext) {
  if (!xIsBetterDistance(rule, distance))
    return;
  xAddRule(priority, distance, rule);
  RuleData& data = xDataFor(rule);
  data.text = text;
  data.textWriter.reset();
  data.elementCount = elementCount;
  // Empty variables keep those of an earlier acceptance of the rule; the context is always that of
  // the latest acceptance.
  if (!ruleVariables.isEmpty())
    data.variables = ruleVariables;
  data.wildcardBound = wildcardBound;
  context = resultContext;
}

void MatchingResult::addResult(int priority, float distance, Rule* rule, int elementCount,
                               const MatchedTextWriterPtr& text) {
  if (!xIsBetterDistance(rule, distance))
    return;
  xAddRule(priority, distance, rule);
  RuleData& data = xDataFor(rule);
  // Text and writer exclude each other: each overload sets one and clears the other.
  data.text.clear();
  data.textWriter = text;
  data.elementCount = elementCount;
  data.wildcardBound = false;
  context.clear();
}

void MatchingResult::merge(const MatchingResultPtr& other) {
  if (!other || other.get() == this)
    return;
  // The source is taken from `other` while nothing is recorded here, and becomes kMixedSource once
  // two non-empty results differ.
  if (entries.empty())
    source = other->source;
  else if (!other->isEmpty() && other->source != source)
    source = kMixedSource;
  const std::vector<Entry> theirs = other->xRanked();
  for (size_t from = 0; from < theirs.size();) {
    // One (priority, distance) list of theirs replaces the list of that key
    // here, which keeps its own distance key.
    size_t to = from + 1;
    while (to < theirs.size() && theirs[to].key == theirs[from].key &&
           xSameDistance(theirs[to].distance, theirs[from].distance))
      ++to;
    const int key = theirs[from].key;
    // A class already held here keeps its own representative distance, so the merged entries land
    // in the same ranking bucket.
    float distance = theirs[from].distance;
    for (const Entry& mine : xRanked())
      if (mine.key == key && xSameDistance(mine.distance, distance)) {
        distance = mine.distance;
        break;
      }
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& mine) {
                                   return mine.key == key && xSameDistance(mine.distance, distance);
                                 }),
                  entries.end());
    for (size_t i = from; i < to; ++i) {
      Rule* rule = theirs[i].rule;
      entries.push_back(Entry{key, distance, rule});
      // The best distance stays this result's own.
      const RuleData* theirData = other->xData(rule);
      RuleData& mine = xDataFor(rule);
      // Their text, variables and count replace this result's; the wildcard flag is only ever
      // raised, never cleared.
      mine.variables = theirData ? theirData->variables : Variables();
      mine.text = theirData ? theirData->text : QString();
      mine.textWriter = theirData ? theirData->textWriter : MatchedTextWriterPtr();
      mine.elementCount = theirData ? theirData->elementCount : 0;
      if (theirData && theirData->wildcardBound)
        mine.wildcardBound = true;
    }
    from = to;
  }
}

MatchingResult::Ranking MatchingResult::getResults() const {
  Ranking ranking;
  // Distances are already aligned per class by `xRanked`, so each class fills one bucket.
  for (const Entry& entry : xRanked())
    ranking[entry.key][entry.distance].append(entry.rule);
  return ranking;
}

Variables MatchingResult::getRuleVariables(Rule* rule) const {
  const RuleData* data = xData(rule);
  return data ? data->variables : Variables();
}

Rule* MatchingResult::getRule() {
  if (chosen || entries.empty())
    return chosen;
  // The ties of the best priority and distance, as recorded.
  const Entry* best = &entries.front();
  // The first recorded entry of the lowest key and then the lowest distance; its class are the
  // ties.
  for (const Entry& entry : entries)
    if (entry.key < best->key || (entry.key == best->key && entry.distance < best->distance))
      best = &entry;
  const auto isTie = [best](const Entry& entry) {
    return entry.key == best->key && xSameDistance(entry.distance, best->distance);
  };
  const int ties = static_cast<int>(std::count_if(entries.begin(), entries.end(), isTie));
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
  // Qt's process-wide generator, which the model seeds.
  const int draw = qrand();
QT_WARNING_POP
  int pick = draw % ties;
  for (const Entry& entry : entries)
    if (isTie(entry) && pick-- == 0) {
      chosen = entry.rule;
      break;
    }
  return chosen;
}

int MatchingResult::getRuleId() {
  Rule* rule = getRule();
  return rule ? rule->getId() : -1;
}

float MatchingResult::getBestDistance() const {
  // An empty result reports -1.
  if (entries.empty())
    return -1.0f;
  // The first recorded of the best distances of the best priority.
  const Entry* best = &entries.front();
  for (const Entry& entry : entries)
    if (entry.key < best->key || (entry.key == best->key && entry.distance < best->distance))
      best = &entry;
  // Returns the first recorded distance of the best class, which may not be the smallest of its
  // members.
  for (const Entry& entry : entries)
    if (entry.key == best->key && xSameDistance(entry.distance, best->distance))
      return entry.distance;
  return best->distance;
}

QString MatchingResult::getText() {
  const RuleData* data = xData(getRule());
  return data ? xTextOf(*data) : QString();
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
  for (const Entry& entry : xRanked())
    rules.append(entry.rule);
  return rules;
}

QList<QPair<Rule*, QString>> MatchingResult::getRuleTexts() const {
  QList<QPair<Rule*, QString>> out;
  const std::vector<Entry> ranked = xRanked();
  for (const Entry& entry : ranked) {
    // Only the best priority's entries, every distance class of it, in ranked order.
    if (entry.key != ranked.front().key)
      break;
    const RuleData* data = xData(entry.rule);
    out.append(qMakePair(entry.rule, data ? xTextOf(*data) : QString()));
  }
  return out;
}

bool MatchingResult::hasResolvedVariables() {
  Rule* rule = getRule();
  if (!rule)
    return false;
  const RuleData* data = xData(rule);
  // A chosen rule without data counts as resolved; any value holding "<...>" counts as unresolved.
  if (!data)
    return true;
  for (const QString& value : data->variables)
    if (value.contains(QLatin1String("<...>")))
      return false;
  return true;
}

}  // namespace Dialog
}  // namespace ZE
