#pragma once
// DfaSorter: puts each visited node at the front of its list. Run by the
// depth-first post-order walk, this leaves the start node first and, where
// the automaton has no cycle, every node before all nodes it leads to.
#include <QList>

#include "compiler/dfavisitor.h"

namespace ZE {
namespace Dialog {

class DfaSorter : public DfaVisitor {
public:
  DfaSorter() = default;
  ~DfaSorter() override;

  void visit(DfaNode* node) override { nodes.prepend(node); }
  QList<DfaNode*> getNodes() const { return nodes; }

private:
  QList<DfaNode*> nodes;
};

}  // namespace Dialog
}  // namespace ZE
