#include "compiler/nfasettable.h"

namespace ZE {
namespace Dialog {

int NfaSetTable::find(const NfaGraph& graph, const NfaGraph::Closure& closure) const {
  if (slots.empty()) return -1;
  const size_t mask = slots.size() - 1;
  for (size_t i = static_cast<size_t>(closure.hash) & mask; slots[i]; i = (i + 1) & mask) {
    const uint32_t number = slots[i] - 1;
    const State& state = states[number];
    if (state.hash != closure.hash || state.distinct != closure.distinct) continue;
    // As many distinct nodes, all of them in the closure: the same set.
    bool same = true;
    for (const uint32_t* p = nodesBegin(static_cast<int>(number)); same && p != nodesEnd(static_cast<int>(number)); ++p)
      same = graph.inLastClosure(*p);
    if (same) return static_cast<int>(number);
  }
  return -1;
}

int NfaSetTable::add(const NfaGraph::Closure& closure) {
  if ((states.size() + 1) * 2 > slots.size()) xGrow();
  const uint32_t number = static_cast<uint32_t>(states.size());
  states.push_back(State{closure.hash, pool.size(), movePool.size(), static_cast<uint32_t>(closure.nodes.size()),
                         static_cast<uint32_t>(closure.moves.size()), closure.distinct});
  pool.insert(pool.end(), closure.nodes.begin(), closure.nodes.end());
  movePool.insert(movePool.end(), closure.moves.begin(), closure.moves.end());
  const size_t mask = slots.size() - 1;
  size_t i = static_cast<size_t>(closure.hash) & mask;
  while (slots[i]) i = (i + 1) & mask;
  slots[i] = number + 1;
  return static_cast<int>(number);
}

void NfaSetTable::xGrow() {
  slots.assign(slots.empty() ? 64 : slots.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (size_t number = 0; number < states.size(); ++number) {
    size_t i = static_cast<size_t>(states[number].hash) & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = static_cast<uint32_t>(number + 1);
  }
}

}  // namespace Dialog
}  // namespace ZE
