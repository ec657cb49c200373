#pragma once
// DfaVisitor: a pass over the nodes of a deterministic automaton, handed to
// one of the walks of DFA and called once per reachable node. Passes own
// none of the nodes they visit.
namespace ZE {
namespace Dialog {

class DfaNode;

class DfaVisitor {
public:
  virtual ~DfaVisitor();
  virtual void visit(DfaNode* node) = 0;
};

}  // namespace Dialog
}  // namespace ZE
