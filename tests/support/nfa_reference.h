#pragma once
// A direct simulation of rule NFAs, the reference of the subset
// construction: the set of NFA nodes reached by an input of elements (a link
// is taken by the very element object its node carries), closed over the
// epsilon nodes at every step, and the rules accepted there.
#include <QList>
#include <QSet>

#include "compiler/nfanode.h"

namespace ZE {
namespace Dialog {
namespace test {

inline QSet<NfaNode*> nfaClosure(QSet<NfaNode*> states) {
  QList<NfaNode*> work = states.values();
  while (!work.isEmpty()) {
    NfaNode* node = work.takeLast();
    if (!node->isEpsilon()) continue;
    for (NfaNode* next : node->getNext())
      if (next && !states.contains(next)) {
        states.insert(next);
        work.append(next);
      }
  }
  return states;
}

// The rules accepted by a set of states that is already closed.
inline QSet<int> nfaAcceptedRules(const QSet<NfaNode*>& states) {
  QSet<int> accepted;
  for (NfaNode* node : states)
    if (node->isTerminal()) accepted.insert(node->getRuleId());
  return accepted;
}

inline QSet<int> simulateNfa(const QList<NfaNode*>& starts, const QList<DlgElement*>& input) {
  QSet<NfaNode*> states = nfaClosure(QSet<NfaNode*>(starts.begin(), starts.end()));
  for (DlgElement* element : input) {
    QSet<NfaNode*> next;
    for (NfaNode* node : states)
      if (node->getElement() == element)
        for (NfaNode* successor : node->getNext())
          if (successor) next.insert(successor);
    states = nfaClosure(next);
  }
  return nfaAcceptedRules(states);
}

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
