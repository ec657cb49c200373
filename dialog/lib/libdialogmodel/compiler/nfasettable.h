#pragma once
// NfaSetTable: the node sets of one subset construction's states, each stored
// once (the distinct graph numbers of the closure that created it), found
// again by the set of their nodes.
//
// Contract:
// - States are numbered 0, 1, ... in the order they were added.
// - Two closures are the same state exactly when they hold the same nodes; the
//   hash only chooses where to look, a match is always checked node by node.
// - `clear` forgets every state (numbering starts again at 0) and keeps the
//   room of small tables for the next construction.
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
  void clear();
  // Tables of more states than this give their room back when cleared.
  static constexpr size_t kKeptStates = 2048;

private:
  struct State {
    uint64_t hash;
    size_t first;
    size_t count;
  };

  void xGrow();
  void xPlace(uint64_t hash, uint32_t number);

  std::vector<State> states;
  std::vector<uint32_t> pool;
  // Open addressing: the high half of the state's hash, then its number + 1
  // (0 for a free slot), so most mismatches are seen without reading states.
  std::vector<uint64_t> slots;
};

}  // namespace Dialog
}  // namespace ZE
