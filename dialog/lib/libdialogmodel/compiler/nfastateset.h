#pragma once
// NfaStateSet: a set of NFA nodes, as a caller hands a start set to the subset
// construction, and the plain form of one deterministic state.
//
// Contract:
// - The set of distinct nodes (`getNodeSet`, ordered by address) is the
//   identity of the state; two sets are the same state exactly when those are
//   equal. `hash` only buckets.
// - `nodes` lists the nodes in the order they were added (duplicates kept);
//   the walks run over it, so it fixes link order in the DFA.
// - `ruleIds` holds the rule id of every terminal node added through `add`,
//   in order (a terminal added twice gives its id twice).
// - `closure` marks the NFA nodes themselves (`visited`) and clears the marks
//   before it returns, so two closures over shared nodes must not overlap.
//
// `DfaBuilder` runs the same closure and transitions over a numbered copy of
// the automaton; these operations are the reference it matches.
#include <QHash>
#include <QList>
#include <vector>

#include "compiler/dfanode.h"

namespace ZE {
namespace Dialog {

class DlgElement;
class NfaNode;

class NfaStateSet {
public:
  NfaStateSet() = default;

  // Adds one node (null is ignored); a terminal records its rule id.
  void add(NfaNode* node);
  bool isEmpty() const { return nodes.isEmpty(); }
  // Extends the set by every node reachable without consuming an element:
  // each initial node in order, each followed by the nodes first found from
  // it, depth first, pre-order; basic nodes end the walk. Iterative.
  void closure();
  // Hash of the node set (ascending address order); buckets only.
  uint hash() const;
  // For each element on a node of the set (by address, in order of first
  // appearance): the set of successors, and rule id -> mark for marked nodes.
  void getTransitions(QList<DlgElement*>& elements, QHash<DlgElement*, NfaStateSet>& targets,
                      QHash<DlgElement*, CaptureTable>& marks) const;

  bool operator==(const NfaStateSet& other) const { return getNodeSet() == other.getNodeSet(); }

  // The distinct nodes, in ascending address order.
  std::vector<NfaNode*> getNodeSet() const;
  const QList<NfaNode*>& getNodes() const { return nodes; }
  const QList<int>& getRuleIds() const { return ruleIds; }

  QList<NfaNode*> nodes;
  QList<int> ruleIds;
};

}  // namespace Dialog
}  // namespace ZE
