#include "compiler/dfagroup.h"

#include <QSet>

#include "compiler/dfadestroyer.h"
#include "compiler/dfanode.h"

namespace ZE {
namespace Dialog {

DfaGroup::~DfaGroup() { clear(); }

void DfaGroup::onActivationChanged(bool active, const QString&, int) { activeCount += active ? 1 : -1; }

void DfaGroup::setDfa(int model, const DFA& dfa) { dfas.insert(model, dfa); }

DFA DfaGroup::getDfa(int model) { return dfas[model]; }

void DfaGroup::clear() {
  // Collect first, delete after: handles may share nodes, and each node must
  // be freed once.
  QSet<DfaNode*> seen;
  QList<DfaNode*> nodes;
  for (const DFA& dfa : qAsConst(dfas)) {
    DfaDestroyer collector;
    dfa.traverse(collector);
    for (DfaNode* node : collector.getNodes()) {
      if (seen.contains(node)) continue;
      seen.insert(node);
      nodes.append(node);
    }
  }
  for (DfaNode* node : nodes) delete node;
  dfas.clear();
}

}  // namespace Dialog
}  // namespace ZE
