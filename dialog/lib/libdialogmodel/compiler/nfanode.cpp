#include "compiler/nfanode.h"

namespace ZE {
namespace Dialog {

NfaNode::~NfaNode() = default;

NfaNodeBasic::~NfaNodeBasic() = default;

QList<NfaNode*> NfaNodeBasic::getNext() const {
  QList<NfaNode*> list;
  list.append(next);
  return list;
}

NfaNode* NfaNodeBasic::clone(int newRuleId) const {
  auto* copy = new NfaNodeBasic(newRuleId, element);
  // A copied repetition must still be recognisable as one by the walkers,
  // which never follow a loop-back edge.
  copy->loop = loop;
  return copy;
}

NfaNodeSplit::~NfaNodeSplit() = default;

void NfaNodeSplit::setNext(NfaNode* node) {
  if (next.isEmpty())
    next.append(node);
  else
    next.last() = node;
}

NfaNode* NfaNodeSplit::clone(int newRuleId) const { return new NfaNodeSplit(newRuleId); }

NfaNodeTerminal::~NfaNodeTerminal() = default;

}  // namespace Dialog
}  // namespace ZE
