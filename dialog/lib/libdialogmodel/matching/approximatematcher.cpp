/*
 * Scores an input against every path of the automaton at once by edit distance, filling one column
 * of alignment states per node. `match` resets the shared state (`words`, `columns`, `visited`,
 * `result`) and seeds the start node's column, then lets `automaton.traverse` call `visit` for
 * each node. `visit` first relaxes the node's self-loops into its own column, then tests the
 * full-input entry for acceptance, then relaxes every outgoing link into the columns of targets
 * not yet visited, and finally erases the node's column. `xRelax` computes the cells and `xUpdate`
 * writes them. `xInit` must run before the traversal, since `visit` reads only columns it has
 * seeded or relaxed.
 */
#include "matching/approximatematcher.h"

#include "compiler/dfanode.h"
#include "elements/dlgelement.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

namespace {
xu::log::CategoryHandle kPersonalLog = xu::log::addPersonalCategory("Dialog.ApproximateMatcher.personalData");
}  // namespace

ApproximateMatcher::ApproximateMatcher(const DFA& automaton, const RuleManagerPtr& rules, float threshold)
    : Matcher(automaton, rules), threshold(threshold), result(new MatchingResult) {}

ApproximateMatcher::~ApproximateMatcher() = default;

float ApproximateMatcher::deletionCost(DlgElement* word) const {
  return word->getMaxLength() != 0.0f ? costs.deletion : 0.0f;
}

float ApproximateMatcher::insertionCost(DlgElement* element) const {
  return element->getMinLength() != 0.0f ? costs.insertion : 0.0f;
}

// A wildcard on either side pairs with any word at `costs.wildcard`; otherwise the element's
// `match` on the word's name decides between a free match and `costs.substitution`.
float ApproximateMatcher::substitutionCost(DlgElement* element, DlgElement* word) const {
  if (element->isType(ElementType::Open) || word->isType(ElementType::Open))
    return costs.wildcard;
  return element->match(word->getName()) ? 0.0f : costs.substitution;
}

MatchingResultPtr ApproximateMatcher::match(const TokenizedInput& input) {
  resetConceptCounter();
  xInit(input.words);
  // With no non-null words there is no traversal, and the fresh empty result from `xInit` is
  // returned.
  if (!words.isEmpty())
    automaton.traverse(*this);
  // The traversal can leave columns behind, for instance that of an inactive node, which `visit`
  // leaves before erasing it; clearing them keeps the next match from starting with stale columns.
  columns.clear();
  visited.clear();
  if (!result->isEmpty())
    XU_LOG_INFO(kPersonalLog) << resultToString(result);
  return result;
}

void ApproximateMatcher::xInit(const QList<DlgElement*>& inputWords) {
  columns.clear();
  visited.clear();
  result.reset(new MatchingResult);
  words.clear();
  for (DlgElement* word : inputWords)
    if (word)
      words.append(word);
  wordCount = static_cast<float>(words.size());
  if (automaton.start)
    xStartColumn();
}

// Entry i is the cost of deleting the first i words before any element is taken. For example,
// three words each costing 1 give distances 0, 1, 2, 3.
void ApproximateMatcher::xStartColumn() {
  Column column(words.size() + 1);
  column[0].distance = 0.0f;
  float deleted = 0.0f;
  for (int i = 1; i <= words.size(); ++i) {
    DlgElement* word = words.at(i - 1);
    const float cost = deletionCost(word);
    deleted += cost;
    column[i].distance = deleted;
    column[i].trace.append(MatchStep(MatchStep::Deletion, nullptr, word->getName(), cost));
  }
  columns[automaton.start] = column;
}

void ApproximateMatcher::visit(DfaNode* node) {
  // The node is marked visited before the active check, so `xRelaxLinks` never feeds it again.
  visited.insert(node);
  if (!node->isActive())
    return;
  auto found = columns.find(node);
  if (found == columns.end() || found->second.isEmpty())
    return;
  Column& column = found->second;
  // Self-loops go first, so the column that is tested and propagated already includes the words
  // the loop absorbs.
  xRelaxSelfLoops(node, column);
  xAcceptNode(node, column);
  xRelaxLinks(node, column);
  // Nothing reads a visited node's column again.
  columns.erase(node);
}

void ApproximateMatcher::xRelaxSelfLoops(DfaNode* node, Column& column) {
  for (const DfaLink& link : node->getLinks())
    if (link.target == node && link.edge.element)
      xRelax(column, column, link);
}

// `last` aligns the whole input. A zero element count is refused, which also avoids dividing by
// zero. For example, distance 1 over 4 elements gives x = 0.25; with threshold 0.7 the test 0.75 >
// 0.7 accepts the node.
void ApproximateMatcher::xAcceptNode(DfaNode* node, const Column& column) {
  const MatcherState& last = column.last();
  if (last.elementCount == 0)
    return;
  const float x = last.distance / static_cast<float>(last.elementCount);
  if (1.0f - x > threshold)
    xAddNodeRules(result, node, last, x);
}

void ApproximateMatcher::xRelaxLinks(DfaNode* node, Column& column) {
  for (const DfaLink& link : node->getLinks()) {
    DfaNode* target = link.target;
    if (!target || target == node || !target->isActive() || !link.edge.element || visited.contains(target))
      continue;
    // `operator[]` creates an empty column for a target reached for the first time; `xRelax` sizes
    // it.
    xRelax(column, columns[target], link);
  }
}

void ApproximateMatcher::xRelax(Column& source, Column& target, const DfaLink& link) {
  DlgElement* element = link.edge.element;
  const int n = words.size();
  if (target.isEmpty())
    target.resize(n + 1);
  const float ins = insertionCost(element);
  // `blocked` marks an element that costs nothing to skip yet cannot match empty text. Each path
  // through it gets its source's element count plus 2 as its distance instead of a computed cost.
  const bool blocked = ins == 0.0f && !element->match(QString());

  {
    const MatcherState& from = source[0];
    const float candidate = blocked ? static_cast<float>(from.elementCount) + 2.0f : from.distance + ins;
    xUpdate(from, target[0], link, candidate, MatchStep(MatchStep::Insertion, element, QString(), ins), true);
  }
  for (int i = 0; i < n; ++i) {
    DlgElement* word = words.at(i);
    const float del = deletionCost(word);
    const float sub = substitutionCost(element, word);
    const MatcherState* best = &source[i];
    float candidate = best->distance + sub;
    int operation = sub > 0.0f ? MatchStep::Substitution : MatchStep::Match;
    float stepCost = sub;
    bool counting = true;
    const MatcherState& skipped = source[i + 1];
    // Because the comparisons are strict, ties keep match or substitution over insertion, and
    // insertion over deletion. A deletion reads `target[i]`, so it builds on the cell this same
    // loop has just written.
    if (candidate > skipped.distance + ins) {
      best = &skipped;
      candidate = skipped.distance + ins;
      operation = MatchStep::Insertion;
      stepCost = ins;
    }
    const MatcherState& deleted = target[i];
    if (candidate > deleted.distance + del) {
      best = &deleted;
      candidate = deleted.distance + del;
      operation = MatchStep::Deletion;
      stepCost = del;
      counting = false;
    }
    if (blocked)
      candidate = static_cast<float>(best->elementCount) + 2.0f;
    xUpdate(*best, target[i + 1], link, candidate, MatchStep(operation, element, word->getName(), stepCost),
            counting);
  }
}

void ApproximateMatcher::xUpdate(const MatcherState& from, MatcherState& to, const DfaLink& link, float candidate,
                                 const MatchStep& step, bool counting) {
  // A negative distance marks a cell not yet set. An equal candidate does not replace the earlier
  // one.
  if (!(to.distance < 0.0f || to.distance > candidate))
    return;
  // `from` may be `to` itself (a self-loop relaxed in place): work on a copy.
  MatcherState next(from);
  next.trace.append(step);
  next.distance = candidate;
  xCaptureVariables(next, link, step.captureText());
  DlgElement* element = link.edge.element;
  // Deletions and wildcards do not raise `elementCount`, so they do not enlarge the divisor used
  // in `xAcceptNode`.
  if (counting && !element->isType(ElementType::Open))
    ++next.elementCount;
  if (element->isType(ElementType::Priority)) {
    next.lowPriority = true;
  } else if (element->isType(ElementType::Context)) {
    // The context becomes the first argument of the instantiated element, or empty when there is
    // none.
    const QStringList arguments = element->instantiate().getArguments();
    next.context = arguments.isEmpty() ? QString() : arguments.first();
  }
  to = next;
}

}  // namespace Dialog
}  // namespace ZE
