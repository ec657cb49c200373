/*
 * Gives every link of each visited node the one stored capture table, keeping element and target.
 */
#include "compiler/dfavariablepropagator.h"

namespace ZE {
namespace Dialog {

DfaVariablePropagator::~DfaVariablePropagator() = default;

void DfaVariablePropagator::visit(DfaNode* node) {
  const int count = node->getLinkCount();
  for (int i = 0; i < count; ++i) {
    // Copied before `setLink` overwrites the link it points into.
    const DfaLink link = *node->getLink(i);
    node->setLink(i, link.edge.element, link.target, variables);
  }
}

}  // namespace Dialog
}  // namespace ZE
