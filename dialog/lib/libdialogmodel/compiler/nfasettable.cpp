/*
 * Stores each subset-construction state as a run of graph numbers in one shared pool and finds it
 * again through an open-addressed slot table keyed by the closure's hash. `add` appends the
 * state's record and its nodes, then places its slot. `find` probes from the hash, skips slots
 * whose high hash half, full hash or count differ, and checks the rest node by node against the
 * graph's last closure. The slot table is kept at most half full, so every probe chain ends at a
 * free slot.
 */
#include "compiler/nfasettable.h"

#include <algorithm>

namespace ZE {
namespace Dialog {

namespace {

constexpr uint64_t kHighHalf = 0xffffffff00000000ULL;

}  // namespace

// Before the first add there are no slots, so there is nothing to probe and no mask to build.
int NfaSetTable::find(const NfaGraph& graph, const NfaGraph::Closure& closure) const {
  if (slots.empty()) return -1;
  const size_t mask = slots.size() - 1;
  const uint64_t high = closure.hash & kHighHalf;
  // Linear probing from the low bits of the hash, wrapping through the mask (the size is always a
  // power of two); a zero slot ends the chain.
  for (size_t i = static_cast<size_t>(closure.hash) & mask; slots[i]; i = (i + 1) & mask) {
    if ((slots[i] & kHighHalf) != high) continue;
    // The low half holds number + 1, so a slot whose low half is 1 names state 0.
    const uint32_t number = static_cast<uint32_t>(slots[i]) - 1;
    const State& state = states[number];
    if (state.hash != closure.hash || state.count != closure.set.size()) continue;
    // As many distinct nodes, all of them in the closure: the same set.
    bool same = true;
    for (size_t n = state.first; same && n < state.first + state.count; ++n) same = graph.inLastClosure(pool[n]);
    if (same) return static_cast<int>(number);
  }
  return -1;
}

int NfaSetTable::add(const NfaGraph::Closure& closure) {
  // Grows before the new state would fill more than half the slots: with 64 slots the 32nd state
  // fits ((31 + 1) * 2 = 64), the 33rd doubles the table to 128.
  if ((states.size() + 1) * 2 > slots.size()) xGrow();
  const uint32_t number = static_cast<uint32_t>(states.size());
  // The state's nodes are the next `count` pool entries, starting at the pool's current end.
  states.push_back(State{closure.hash, pool.size(), closure.set.size()});
  pool.insert(pool.end(), closure.set.begin(), closure.set.end());
  xPlace(closure.hash, number);
  return static_cast<int>(number);
}

void NfaSetTable::clear() {
  if (states.size() > kKeptStates) {
    std::vector<State>().swap(states);
    std::vector<uint32_t>().swap(pool);
    std::vector<uint64_t>().swap(slots);
    return;
  }
  states.clear();
  pool.clear();
  std::fill(slots.begin(), slots.end(), 0);
}

void NfaSetTable::xGrow() {
  // Starts at 64 and doubles, so the size stays a power of two; every state is placed again
  // because positions depend on the size.
  slots.assign(slots.empty() ? 64 : slots.size() * 2, 0);
  for (size_t number = 0; number < states.size(); ++number)
    xPlace(states[number].hash, static_cast<uint32_t>(number));
}

void NfaSetTable::xPlace(uint64_t hash, uint32_t number) {
  const size_t mask = slots.size() - 1;
  size_t i = static_cast<size_t>(hash) & mask;
  while (slots[i]) i = (i + 1) & mask;
  // Upper 32 bits of the hash, then number + 1, which is never 0, so an occupied slot never reads
  // as free.
  slots[i] = (hash & kHighHalf) | (uint64_t{number} + 1);
}

}  // namespace Dialog
}  // namespace ZE
