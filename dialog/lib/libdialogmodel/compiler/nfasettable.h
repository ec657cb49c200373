#pragma once
// NfaSetTable: the states of one subset construction, each stored once as the
// closure (graph numbers and moves) that created it, and found again by the
// set of its nodes.
//
// Contract:
// - States are numbered 0, 1, ... in the order they were added; their node
//   lists stay readable (by number) while more states are added.
// - Two closures are the same state exactly when they hold the same nodes; the
//   hash only chooses where to look, a match is always checked node by node.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compiler/nfagraph.h"

namespace ZE {
namespace Dialog {

class NfaSetTable {
public:
  // The state holding exactly the nodes of `closure`, the graph's last
  // closure; -1 when there is none.
  int find(const NfaGraph& graph, const NfaGraph::Closure& closure) const;
  // Adds the state of `closure` (not in the table yet); returns its number.
  int add(const NfaGraph::Closure& closure);

  int size() const { return static_cast<int>(states.size()); }
  // The closed node list of a state, duplicates kept: [nodesBegin, nodesEnd).
  const uint32_t* nodesBegin(int state) const { return pool.data() + states[static_cast<size_t>(state)].first; }
  const uint32_t* nodesEnd(int state) const {
    return nodesBegin(state) + states[static_cast<size_t>(state)].count;
  }
  // The moves of that closure: [movesBegin, movesEnd).
  const NfaGraph::Move* movesBegin(int state) const {
    return movePool.data() + states[static_cast<size_t>(state)].firstMove;
  }
  const NfaGraph::Move* movesEnd(int state) const {
    return movesBegin(state) + states[static_cast<size_t>(state)].moveCount;
  }

private:
  struct State {
    uint64_t hash;
    size_t first;
    size_t firstMove;
    uint32_t count;
    uint32_t moveCount;
    uint32_t distinct;
  };

  void xGrow();

  std::vector<State> states;
  std::vector<uint32_t> pool;
  std::vector<NfaGraph::Move> movePool;
  // Open addressing: state number + 1, or 0 for a free slot.
  std::vector<uint32_t> slots;
};

}  // namespace Dialog
}  // namespace ZE
