/*
 * Implements the walker's per-node record. `expand` builds the child records once, and `makeChild`
 * detours into a concept's automaton. `enter` runs the node's element once per attempt, and
 * `isUsable`/`hasWayOn` say whether the walk may go on. `advance` moves the index after a walk and
 * marks dead branches exhausted, and `abandon` undoes an assignment. Successor order follows the
 * mode inherited from the parent's property element, else the default.
 */
#include "generation/nfainstantiatorstate.h"

#include <random>

#include "compiler/nfa.h"
#include "compiler/nfanode.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelement.h"
#include "elements/dlgproperty.h"
#include "generation/walkrandom.h"

namespace ZE {
namespace Dialog {

NfaInstantiatorState::NfaInstantiatorState() = default;

NfaInstantiatorState::NfaInstantiatorState(NfaNode* node, int mode, const QVector<NfaNode*>& returnStack)
    : node(node), mode(mode), returnStack(returnStack) {}

NfaInstantiatorState::~NfaInstantiatorState() = default;

bool NfaInstantiatorState::hasWayOn() const {
  if (exhausted || successors.isEmpty()) return false;
  // An index past the end, as `stepIndex` leaves it during path listings, reads as no way on.
  if (index < 0 || index >= successors.size()) return false;
  // A walk never follows the edge back to a repetition's start.
  return node && !node->isLoop();
}

bool NfaInstantiatorState::enter() {
  // An element may bind, advance an enumeration or call a service: it runs
  // once per attempt, and the walk's later tests read what it produced.
  produced = false;
  // Cleared first, so a state that cannot go on brings no stale command into output collection.
  command = OutputCommand();
  if (!hasWayOn()) return false;
  if (DlgElement* element = node->getElement()) {
    command = element->instantiate();
    produced = true;
  }
  return isUsable();
}

bool NfaInstantiatorState::isUsable() const {
  if (!hasWayOn()) return false;
  if (!node->getElement()) return true;
  // The element must have run in this attempt; the unsatisfied type cuts the branch.
  return produced && command.getType() != OutputType::Unsatisfied;
}

void NfaInstantiatorState::abandon() {
  // An assignment's `execute` takes back the binding its instantiation pushed.
  if (produced && command.getType() != OutputType::Unsatisfied) {
    DlgElement* element = node->getElement();
    if (element->isType(ElementType::Affectation)) element->execute();
  }
  produced = false;
  command = OutputCommand();
}

void NfaInstantiatorState::expand() {
  if (expanded) return;
  if (node) {
    const QList<NfaNode*> next = node->getNext();
    for (NfaNode* successor : next) successors.append(makeChild(successor));
    // Only a terminal node inside a concept's body leads back; at top level a terminal stays a
    // leaf. Popping the continuation in the child unwinds nested concepts one level per end.
    if (next.isEmpty() && !returnStack.isEmpty()) {
      // The end of a concept's automaton: resume after the concept.
      NfaInstantiatorState back = makeChild(returnStack.last());
      back.returnStack.removeLast();
      successors.append(back);
    }
    shuffleSuccessors();
  }
  expanded = true;
}

NfaInstantiatorState* NfaInstantiatorState::currentChild() {
  if (successors.isEmpty() || index < 0 || index >= successors.size()) return nullptr;
  NfaInstantiatorState* child = &successors[index];
  child->expand();
  return child;
}

NfaInstantiatorState NfaInstantiatorState::makeChild(NfaNode* successor) const {
  DlgElement* element = node ? node->getElement() : nullptr;
  // The concept's body is entered instead of `successor`, which is pushed to resume after the
  // body; a concept without a body goes straight to `successor`.
  if (element && (element->isType(ElementType::Concept) || element->isType(ElementType::Dynamic))) {
    NFA* body = static_cast<DlgConcept*>(element)->getNfa();
    if (body && body->start) {
      QVector<NfaNode*> stack = returnStack;
      stack.append(successor);
      return NfaInstantiatorState(body->start, childMode(), stack);
    }
  }
  NfaInstantiatorState child(successor, childMode(), returnStack);
  // Only children of a "first" state retry their next successor within the same attempt;
  // body-start records keep false.
  child.backtrack = mode == DlgProperty::First;
  return child;
}

int NfaInstantiatorState::childMode() const {
  DlgElement* element = node ? node->getElement() : nullptr;
  if (element && element->isType(ElementType::Property)) return static_cast<DlgProperty*>(element)->getProperty();
  return DlgProperty::defaultProperty();
}

// Example in mode 2 with three successors: the index goes 0, 1, 2 and then wraps to 0. In mode 0,
// a completed walk restarts at the first successor, so the first alternative that works keeps
// being produced. A failed attempt marks this state exhausted when it cannot go on or all its
// children already are.
void NfaInstantiatorState::advance(bool pathCompleted) {
  if (mode == DlgProperty::First && pathCompleted) {
    restart();
    return;
  }
  if (successors.isEmpty()) return;
  if (!pathCompleted) {
    if (!isUsable()) {
      exhausted = true;
    } else {
      bool all = true;
      for (const NfaInstantiatorState& child : qAsConst(successors))
        if (!child.exhausted) {
          all = false;
          break;
        }
      if (all) exhausted = true;
    }
  }
  ++index;
  if (index >= successors.size()) restart();
}

void NfaInstantiatorState::restart() {
  index = 0;
  shuffleSuccessors();
}

void NfaInstantiatorState::shuffleSuccessors() {
  // Fisher–Yates: from the end, each position i swaps with a uniform j in [0, i].
  if (mode != DlgProperty::Rand || successors.size() < 2) return;
  std::mt19937 engine = WalkRandom::shuffleEngine();
  for (int i = successors.size() - 1; i >= 1; --i) {
    std::uniform_int_distribution<int> pick(0, i);
    const int j = pick(engine);
    if (i != j) successors.swapItemsAt(i, j);
  }
}

void NfaInstantiatorState::clearExhausted() {
  exhausted = false;
  for (NfaInstantiatorState& child : successors) child.clearExhausted();
}

}  // namespace Dialog
}  // namespace ZE
