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

QSet<DfaNode*> DfaGroup::getNodes() const {
  // Handles may share nodes: each is kept once.
  QSet<DfaNode*> nodes;
  for (const DFA& dfa : qAsConst(dfas)) {
    DfaDestroyer collector;
    dfa.traverse(collector);
    for (DfaNode* node : collector.getNodes()) nodes.insert(node);
  }
  return nodes;
}

void DfaGroup::clear() {
  // Collect first, delete after: each node is freed once.
  const QSet<DfaNode*> nodes = getNodes();
  for (DfaNode* node : nodes) delete node;
  dfas.clear();
}

}  // namespace Dialog
}  // namespace ZE
