#pragma once
// NfaGraph: a numbered, compact copy of the NFA nodes reachable from a list of
// start nodes, which the subset construction walks in place of the nodes
// (no virtual calls, no successor lists built per visit, small numbers in
// place of pointers).
//
// Contract:
// - The nodes are numbered 0..size()-1: the start nodes first, in order (each
//   once), then the rest of each start's automaton in turn; `getNode` gives
//   the NFA node of a number and `numberOf` the number of a node of the graph.
// - Per node: whether it consumes nothing (splits, terminals), whether it is
//   terminal, its element as a number (-1 without one; one number per element
//   object, by address), its rule as a number (one per rule id), its capture
//   mark, and its successors in order with the null open ends left out.
// - `close` computes an epsilon closure exactly as `NfaStateSet::closure` of a
//   set built by `NfaStateSet::add` from the same nodes: the same node list
//   (duplicates included) and the same accepted rule ids, in the same order.
// - Building the graph uses the nodes' `visited` flags (clear again when the
//   constructor or `build` returns) and their `number` field, so it must not
//   overlap another walk over shared nodes; the graph does not own the nodes.
// - `build` makes the graph of other start nodes in place of the last one,
//   nothing of which remains but the room of its arrays (given back when it
//   was large), so one graph serves many small constructions in a row.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZE {
namespace Dialog {

class DlgElement;
class NfaNode;

class NfaGraph {
public:
  // One way out of a listed node: on its element to one successor (`next`,
  // or `kNone` for a node without any), with the node's rule and mark.
  static constexpr uint32_t kNone = 0xffffffffu;
  struct Move {
    int element;
    uint32_t next;
    // The node's rule and capture mark.
    int rule;
    signed char mark;
  };

  // The result of one closure.
  struct Closure {
    // The closed node list, in closure order, duplicates kept.
    std::vector<uint32_t> nodes;
    // The moves of the listed nodes that have an element, in the same order
    // (a node listed twice gives its moves twice), so the transitions of the
    // state can be gathered later without reading the nodes again.
    std::vector<Move> moves;
    // The rule ids of the terminal nodes, as `NfaStateSet::ruleIds` gives them.
    std::vector<int> ruleIds;
    // The distinct nodes, in the order first found, and a hash of their set
    // that does not depend on that order.
    std::vector<uint32_t> set;
    uint64_t hash = 0;
  };

  NfaGraph() = default;
  explicit NfaGraph(const std::vector<NfaNode*>& starts);
  NfaGraph(const NfaGraph&) = delete;
  NfaGraph& operator=(const NfaGraph&) = delete;

  // Becomes the graph of `starts`.
  void build(const std::vector<NfaNode*>& starts);

  int size() const { return static_cast<int>(entries.size()); }
  NfaNode* getNode(uint32_t n) const { return nodes[n]; }
  // Frees the table of NFA nodes when `getNode` is needed no more.
  void forgetNodes();
  // The number of a node of this graph.
  static uint32_t numberOf(const NfaNode* node);

  bool isEpsilon(uint32_t n) const { return entries[n].epsilon; }
  bool isTerminal(uint32_t n) const { return entries[n].terminal; }
  int getElement(uint32_t n) const { return entries[n].element; }
  int getRule(uint32_t n) const { return entries[n].rule; }
  signed char getMark(uint32_t n) const { return entries[n].mark; }
  const uint32_t* nextBegin(uint32_t n) const {
    const Entry& entry = entries[n];
    return entry.nextCount == 1 ? &entry.firstNext : successors.data() + entry.firstNext;
  }
  const uint32_t* nextEnd(uint32_t n) const { return nextBegin(n) + entries[n].nextCount; }

  int getElementCount() const { return static_cast<int>(elements.size()); }
  DlgElement* elementAt(int e) const { return elements[static_cast<size_t>(e)]; }
  int getRuleCount() const { return static_cast<int>(ruleIds.size()); }
  int ruleIdAt(int r) const { return ruleIds[static_cast<size_t>(r)]; }

  // The closure of the nodes [begin, end) (the initial list, in order,
  // duplicates kept) into `out`.
  void close(const uint32_t* begin, const uint32_t* end, Closure& out);
  // A hint that node `n` will be read soon.
  void prefetch(uint32_t n) const {
    __builtin_prefetch(&entries[n]);
    __builtin_prefetch(&seen[n]);
  }
  // True for the nodes of the last closure (until the next one starts).
  bool inLastClosure(uint32_t n) const { return seen[n] == stamp; }

  // Arrays of a graph larger than this are not kept for the next one.
  static constexpr size_t kKeptSlots = 4096;

private:
  struct Entry {
    // The only successor itself when there is one (as for every basic node),
    // which saves a read elsewhere; else where the successors start.
    uint32_t firstNext = 0;
    uint32_t nextCount = 0;
    int element = -1;
    int rule = 0;
    signed char mark = 0;
    bool epsilon = false;
    bool terminal = false;
  };

  void xBuild(const std::vector<NfaNode*>& starts);
  // Gives `node` the next number (and marks it as numbered).
  void xNumber(NfaNode* node);
  int xElementNumber(DlgElement* element);
  int xRuleNumber(int ruleId);
  void xSee(uint32_t n, Closure& out);
  // Lists `n` in the closure, with its moves.
  void xList(uint32_t n, Closure& out);

  std::vector<NfaNode*> nodes;
  std::vector<Entry> entries;
  std::vector<uint32_t> successors;
  std::vector<DlgElement*> elements;
  std::vector<int> ruleIds;
  // Open addressing, element address -> number + 1 (0: free slot).
  std::vector<std::pair<DlgElement*, int>> elementSlots;
  // Rule id -> number, filled only past `kListedRules` rules (until then
  // `ruleIds` is searched).
  static constexpr size_t kListedRules = 8;
  std::unordered_map<int, int> ruleNumbers;
  // The nodes of one rule come in a row: the last rule found is tried first.
  int lastRuleId = 0;
  int lastRule = -1;

  // Closure scratch: a node belongs to the current closure when its entry in
  // `seen` equals `stamp`, so nothing needs clearing between closures.
  std::vector<uint32_t> seen;
  uint32_t stamp = 0;
  std::vector<std::pair<uint32_t, uint32_t>> stack;
  // The build's walk, kept with the graph for the next build.
  std::vector<NfaNode*> pendingWork;
  std::vector<NfaNode*> nextWork;
};

}  // namespace Dialog
}  // namespace ZE
