#pragma once
// DfaDestroyer: collects the visited nodes; `destroyNodes` then deletes them
// (once per pass: the list keeps its entries).
#include <QList>

#include "compiler/dfavisitor.h"

namespace ZE {
namespace Dialog {

class DfaDestroyer : public DfaVisitor {
public:
  DfaDestroyer() = default;
  ~DfaDestroyer() override;

  void visit(DfaNode* node) override { nodes.append(node); }
  void destroyNodes();
  const QList<DfaNode*>& getNodes() const { return nodes; }

private:
  QList<DfaNode*> nodes;
};

}  // namespace Dialog
}  // namespace ZE
