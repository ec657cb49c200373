#pragma once
// DfaStateRegistry: where the subset construction registers each new
// deterministic state with the rules that have a node in its state set.
//
// The rule manager implements it: `addNode` appends the node to the rule's
// list of states and, when the rule is active, raises the node's active count;
// an id outside the rule table is ignored. A builder without a registry
// registers nothing (a rule's private automaton for sentence generation).
namespace ZE {
namespace Dialog {

class DfaNode;

class DfaStateRegistry {
public:
  virtual ~DfaStateRegistry();
  // Registers `node` as a state the rule `ruleId` passes through.
  virtual void addNode(int ruleId, DfaNode* node) = 0;
};

}  // namespace Dialog
}  // namespace ZE
