#include "compiler/lexiconprobe.h"

#include <QList>
#include <QSet>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfanode.h"
#include "compiler/nfa.h"
#include "compiler/nfanode.h"
#include "compiler/pointerindex.h"
#include "elements/dlgconcept.h"

namespace ZE {
namespace Dialog {

namespace {

// Walks DFA states breadth-first, entering each concept's automaton once.
class Probe {
public:
  // True when `element` is a word; queues a concept's automaton.
  bool take(DlgElement* element) {
    if (!element) return false;
    if (element->isType(ElementType::Word)) return true;
    if (element->isType(ElementType::Concept) && !concepts.contains(element)) {
      concepts.insert(element);
      enqueue(static_cast<DlgConcept*>(element)->getDfa().getStart());
    }
    return false;
  }

  void enqueue(DfaNode* node) {
    if (!node || seen.contains(node)) return;
    seen.insert(node);
    queue.append(node);
  }

  bool run() {
    while (!queue.isEmpty()) {
      DfaNode* node = queue.takeFirst();
      for (const DfaLink& link : node->getLinks()) {
        if (take(link.edge.element)) return true;
        enqueue(link.target);
      }
    }
    return false;
  }

private:
  QSet<const DlgElement*> concepts;
  QSet<DfaNode*> seen;
  QList<DfaNode*> queue;
};

}  // namespace

bool hasLexicon(const NFA* nfa) {
  if (!nfa || !nfa->start) return false;
  // The nodes are walked only until the first word, each looked at as soon
  // as it is met: a concept is probed at every use in a rule, and a word
  // mostly follows its first node.
  Probe probe;
  if (probe.take(nfa->start->getElement())) return true;
  PointerIndex seen;
  bool added = false;
  seen.add(nfa->start, added);
  std::vector<NfaNode*> todo{nfa->start};
  std::vector<NfaNode*> next;
  for (size_t at = 0; at < todo.size(); ++at) {
    next.clear();
    todo[at]->appendNext(next);
    for (NfaNode* node : next) {
      if (!node) continue;
      seen.add(node, added);
      if (!added) continue;
      if (probe.take(node->getElement())) return true;
      todo.push_back(node);
    }
  }
  return probe.run();
}

bool hasLexicon(const DFA& dfa) {
  Probe probe;
  probe.enqueue(dfa.getStart());
  return probe.run();
}

}  // namespace Dialog
}  // namespace ZE
