#include "compiler/lexiconprobe.h"

#include <QList>
#include <QSet>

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
  if (!nfa) return false;
  QList<NfaNode*> nodes;
  nfa->getNodes(nodes);
  Probe probe;
  for (NfaNode* node : nodes)
    if (probe.take(node->getElement())) return true;
  return probe.run();
}

bool hasLexicon(const DFA& dfa) {
  Probe probe;
  probe.enqueue(dfa.getStart());
  return probe.run();
}

}  // namespace Dialog
}  // namespace ZE
