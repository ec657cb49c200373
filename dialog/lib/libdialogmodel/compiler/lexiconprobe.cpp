#include "compiler/lexiconprobe.h"

#include <QList>
#include <QSet>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfanode.h"
#include "compiler/nfa.h"
#include "compiler/nfanode.h"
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
  // The nodes are walked only until the first word: a concept is probed at
  // every use in a rule, and its first node is mostly a word already.
  Probe probe;
  QSet<const NfaNode*> seen{nfa->start};
  std::vector<NfaNode*> todo{nfa->start};
  std::vector<NfaNode*> next;
  for (size_t at = 0; at < todo.size(); ++at) {
    if (probe.take(todo[at]->getElement())) return true;
    next.clear();
    todo[at]->appendNext(next);
    for (NfaNode* node : next)
      if (node && !seen.contains(node)) {
        seen.insert(node);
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
