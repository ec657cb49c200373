/*
 * Keeps one walker record per DFA state reached on a walk, holding the record's successors, the
 * command its last step produced, and the child record for each link it has followed, cached by
 * link. The successors are links to other states plus a null exit when a concept's final state is
 * reached. `pending` lists the successor indices still to try, and the current one is always its
 * last entry. `setAside` holds the ones blocked until the next rewind. Entering a concept pushes
 * the record to resume after it onto `returnStack`, so the null exit steps back to that copy.
 */
#include "generation/dfainstantiatorstate.h"

#include <QSet>
#include <algorithm>
#include <functional>

#include "compiler/dfa.h"
#include "compiler/dfanode.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelement.h"
#include "elements/dlgproperty.h"
#include "generation/walkrandom.h"

namespace ZE {
namespace Dialog {

DfaInstantiatorState::DfaInstantiatorState(DfaNode* node, int mode) : node(node), mode(mode) { initSuccessors(); }

// Leaves the successors unbuilt, because `getChild` may still extend `returnStack` and only then
// calls `initSuccessors`, whose exit entry depends on it.
DfaInstantiatorState::DfaInstantiatorState(DfaNode* node, int mode, const QVector<DfaInstantiatorState>& returnStack)
    : node(node), returnStack(returnStack), mode(mode) {}

void DfaInstantiatorState::initSuccessors() {
  successors.clear();
  pending.clear();
  if (!node) return;
  const std::vector<DfaLink>& links = node->getLinks();
  successors.reserve(links.size() + 1);
  // Links are taken in reverse, so the last pending index is link 0 and popping from the end
  // follows link order; with three links, successors are [l2, l1, l0] and pending is [0, 1, 2].
  for (size_t i = links.size(); i-- > 0;)
    if (links[i].target != node) successors.push_back(&links[i]);
  // The exit is pushed last and is therefore tried before any link, so inside a concept the
  // shorter path comes first.
  if (node->isFinal() && !returnStack.isEmpty()) successors.push_back(nullptr);
  pending.reserve(static_cast<int>(successors.size()));
  for (int i = 0; i < static_cast<int>(successors.size()); ++i) pending.append(i);
  if (mode == 1) xShuffle(pending);
}

const DfaLink* DfaInstantiatorState::currentLink() const {
  if (pending.isEmpty()) return nullptr;
  return successors[static_cast<size_t>(pending.last())];
}

void DfaInstantiatorState::prepareStep() {
  if (mode == 1) xDrawCurrent();
}

DfaInstantiatorState* DfaInstantiatorState::stepCurrent() {
  if (pending.isEmpty()) return nullptr;
  const DfaLink* link = successors[static_cast<size_t>(pending.last())];
  if (!link) {
    // Leaving a concept produces nothing of its own; a command left from an
    // earlier step must not reappear on this path.
    command = OutputCommand();
    if (returnStack.isEmpty()) return nullptr;
    // Cached in `exitWalk` so that repeated exits reach the same continuation record and keep its
    // progress, rather than a fresh copy of it.
    if (exitWalk.isEmpty()) exitWalk.append(returnStack.constLast());
    return &exitWalk[0];
  }
  DlgElement* element = link->edge.element;
  command = element ? element->instantiate() : OutputCommand();
  // A blocked element runs its `execute` and the step yields no record; the caller then treats the
  // branch as blocked.
  if (command.getType() == OutputType::Unsatisfied) {
    element->execute();
    return nullptr;
  }
  return getChild(link);
}

DfaInstantiatorState* DfaInstantiatorState::step() {
  prepareStep();
  return stepCurrent();
}

DfaInstantiatorState* DfaInstantiatorState::getChild(const DfaLink* link) {
  auto it = children.find(link);
  if (it != children.end()) return &*it;
  DlgElement* element = link->edge.element;
  const int childMode = element && element->isType(ElementType::Property)
                            ? static_cast<DlgProperty*>(element)->getProperty()
                            : DlgProperty::defaultProperty();
  DfaInstantiatorState child(link->target, childMode, returnStack);
  // The child stands on the concept's start state and uses this record's mode. The record at the
  // edge's target is initialised and appended to the return stack, and the exit resumes from it.
  if (element && (element->isType(ElementType::Concept) || element->isType(ElementType::Dynamic))) {
    DfaInstantiatorState continuation = child;
    continuation.initSuccessors();
    child = DfaInstantiatorState(static_cast<DlgConcept*>(element)->getDfaLink().start, mode, returnStack);
    child.returnStack.append(continuation);
  }
  child.initSuccessors();
  it = children.insert(link, child);
  return &*it;
}

void DfaInstantiatorState::advance(bool blocked) {
  if (pending.isEmpty()) return;
  if (blocked) {
    // Kept out of the walk until `restoreSetAside` puts it back, rather than dropped for good.
    setAside.append(pending.takeLast());
    return;
  }
  discardCurrent();
}

void DfaInstantiatorState::discardCurrent() {
  if (pending.isEmpty()) return;
  const int index = pending.takeLast();
  // The link is neither pending nor set aside any more: nothing can reach its
  // record again, so the walk state does not grow with what was enumerated.
  if (const DfaLink* link = successors[static_cast<size_t>(index)]) children.remove(link);
}

void DfaInstantiatorState::keepCurrentOnly() {
  // Random records keep every branch; an ordered record keeps only the current index and drops
  // child records no longer reachable through it.
  if (mode != 0 || pending.size() <= 1) return;
  const int current = pending.last();
  pending.clear();
  pending.append(current);
  xPruneChildren();
}

void DfaInstantiatorState::skip(bool blocked) {
  pending.clear();
  skipped = true;
  command = blocked ? OutputCommand(OutputType::Unsatisfied, QString()) : OutputCommand();
}

void DfaInstantiatorState::forgetDead() {
  deadStates.clear();
  for (auto it = children.begin(); it != children.end(); ++it) it->forgetDead();
}

void DfaInstantiatorState::rewind() {
  deadStates.clear();
  if (skipped) {
    skipped = false;
    command = OutputCommand();
    // A skipped record had its pending list emptied, so its successors are rebuilt in full,
    // shuffled again in random mode.
    initSuccessors();
    return;
  }
  restoreSetAside();
  for (auto it = children.begin(); it != children.end(); ++it) it->rewind();
}

void DfaInstantiatorState::restoreSetAside() {
  if (setAside.isEmpty()) return;
  // Appended in reverse, so the first branch set aside becomes last and is tried first: setAside
  // [a, b] gives a pending list ending in b, a.
  for (int i = setAside.size() - 1; i >= 0; --i) pending.append(setAside.at(i));
  // Restored once: a branch that stays blocked is set aside again, it does
  // not pile up.
  setAside.clear();
  if (mode == 1) xShuffle(pending);
}

bool DfaInstantiatorState::reachesAny(const QSet<DfaNode*>& states) const {
  if (states.contains(node)) return true;
  for (const DfaInstantiatorState& child : children)
    if (child.reachesAny(states)) return true;
  for (const DfaInstantiatorState& continuation : returnStack)
    if (continuation.reachesAny(states)) return true;
  for (const DfaInstantiatorState& continuation : exitWalk)
    if (continuation.reachesAny(states)) return true;
  return false;
}

bool DfaInstantiatorState::fits(int depth) const {
  if (returnStack.size() != depth) return false;
  // The node's links form one contiguous array; a successor or child key counts as valid only when
  // it points inside that array.
  const DfaLink* first = node && !node->getLinks().empty() ? node->getLinks().data() : nullptr;
  const size_t linkCount = first ? node->getLinks().size() : 0;
  // The position of `link` among the node's links; linkCount when it is
  // none of them (compared through std::less: it may point anywhere).
  const auto position = [&](const DfaLink* link) {
    const std::less<const DfaLink*> before;
    if (!first || !link || before(link, first) || !before(link, first + linkCount)) return linkCount;
    return static_cast<size_t>(link - first);
  };
  std::vector<bool> followed(linkCount, false);
  for (size_t i = 0; i < successors.size(); ++i) {
    if (!successors[i]) {
      // A null successor is allowed only in last place and only inside a concept, as
      // `initSuccessors` builds it.
      if (i + 1 != successors.size() || returnStack.isEmpty()) return false;
      continue;
    }
    const size_t at = position(successors[i]);
    if (at == linkCount) return false;
    followed[at] = true;
  }
  const auto withinSuccessors = [&](const QList<int>& indices) {
    return std::all_of(indices.begin(), indices.end(),
                       [&](int index) { return index >= 0 && static_cast<size_t>(index) < successors.size(); });
  };
  if (!withinSuccessors(pending) || !withinSuccessors(setAside)) return false;
  for (auto it = children.constBegin(); it != children.constEnd(); ++it) {
    const size_t at = position(it.key());
    if (at == linkCount || !followed[at]) return false;
    const DlgElement* element = it.key()->edge.element;
    const bool entersConcept =
        element && (element->isType(ElementType::Concept) || element->isType(ElementType::Dynamic));
    // A child entered through a concept edge carries one more continuation, so it must fit one
    // level deeper.
    if (!it.value().fits(entersConcept ? depth + 1 : depth)) return false;
  }
  for (int i = 0; i < returnStack.size(); ++i)
    if (!returnStack.at(i).fits(i)) return false;
  if (exitWalk.isEmpty()) return true;
  // An exit copy leaves a concept, so it sits one level above this record and needs a depth of at
  // least one.
  return exitWalk.size() == 1 && depth > 0 && exitWalk.at(0).fits(depth - 1);
}

void DfaInstantiatorState::xPruneChildren() {
  if (children.isEmpty()) return;
  QSet<const DfaLink*> live;
  // Set-aside branches stay live as well, since a rewind offers them again with their records.
  for (int index : qAsConst(pending)) live.insert(successors[static_cast<size_t>(index)]);
  for (int index : qAsConst(setAside)) live.insert(successors[static_cast<size_t>(index)]);
  for (auto it = children.begin(); it != children.end();) {
    if (live.contains(it.key()))
      ++it;
    else
      it = children.erase(it);
  }
}

void DfaInstantiatorState::xDrawCurrent() {
  // The successor taken is uniform among those pending, as after a full
  // shuffle, but each step costs one draw instead of one per pending link.
  const int last = pending.size() - 1;
  if (last <= 0) return;
  // With pending [3, 1, 4], a draw of 0 swaps the first and last entries to give [4, 1, 3], making
  // 3 current. Only the last entry moves.
  const int chosen = WalkRandom::draw(last + 1);
  if (chosen != last) pending.swapItemsAt(chosen, last);
}

void DfaInstantiatorState::xShuffle(QList<int>& list) {
  // A Fisher–Yates pass, with each draw serving as an index into the unshuffled prefix [0, i].
  for (int i = list.size() - 1; i > 0; --i) {
    const int j = WalkRandom::draw(i + 1);
    if (i != j) list.swapItemsAt(i, j);
  }
}

}  // namespace Dialog
}  // namespace ZE
