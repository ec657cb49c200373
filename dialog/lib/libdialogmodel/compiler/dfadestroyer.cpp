/*
 * Frees the nodes a walk handed to it, going over a copy of the collected list.
 */
#include "compiler/dfadestroyer.h"

#include "compiler/dfanode.h"

namespace ZE {
namespace Dialog {

DfaDestroyer::~DfaDestroyer() = default;

void DfaDestroyer::destroyNodes() {
  const QList<DfaNode*> victims = nodes;
  for (DfaNode* node : victims) delete node;
}

}  // namespace Dialog
}  // namespace ZE
