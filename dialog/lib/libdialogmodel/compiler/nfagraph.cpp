#include "compiler/nfagraph.h"

#include <algorithm>

#include "compiler/nfanode.h"

namespace ZE {
namespace Dialog {

namespace {

// A well-mixed 64-bit value per node number: the hash of a set is the sum of
// those of its nodes, so it does not depend on the order they were found in.
uint64_t mixNumber(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

size_t slotOf(const void* pointer, size_t mask) {
  return static_cast<size_t>(mixNumber(reinterpret_cast<uintptr_t>(pointer))) & mask;
}

}  // namespace

NfaGraph::NfaGraph(const std::vector<NfaNode*>& starts) { build(starts); }

void NfaGraph::build(const std::vector<NfaNode*>& starts) {
  nodes.clear();
  entries.clear();
  successors.clear();
  elements.clear();
  ruleIds.clear();
  if (elementSlots.size() > kKeptSlots)
    std::vector<std::pair<DlgElement*, int>>().swap(elementSlots);
  else
    std::fill(elementSlots.begin(), elementSlots.end(), std::pair<DlgElement*, int>(nullptr, 0));
  ruleNumbers.clear();
  lastRuleId = 0;
  lastRule = -1;
  stamp = 0;
  stack.clear();
  try {
    xBuild(starts);
  } catch (...) {
    for (NfaNode* node : nodes) node->visited = false;
    throw;
  }
  for (NfaNode* node : nodes) node->visited = false;
  // The arrays live as long as the construction: give back what the growth
  // of large ones left over (small ones keep their room for the next graph).
  if (entries.size() > kKeptSlots) {
    entries.shrink_to_fit();
    successors.shrink_to_fit();
    nodes.shrink_to_fit();
    pendingWork.shrink_to_fit();
    nextWork.clear();
    nextWork.shrink_to_fit();
  }
  seen.assign(nodes.size(), 0);
}

void NfaGraph::forgetNodes() {
  if (nodes.size() > kKeptSlots)
    std::vector<NfaNode*>().swap(nodes);
  else
    nodes.clear();
}

uint32_t NfaGraph::numberOf(const NfaNode* node) { return static_cast<uint32_t>(node->number); }

void NfaGraph::xBuild(const std::vector<NfaNode*>& starts) {
  // The start nodes are numbered first, in order; then each start's
  // automaton is numbered depth first, so the nodes of one rule (built
  // together, mostly near each other in memory) are read in one go.
  for (NfaNode* start : starts)
    if (start && !start->visited) xNumber(start);
  std::vector<NfaNode*>& pending = pendingWork;
  std::vector<NfaNode*>& next = nextWork;
  pending.clear();
  for (size_t s = 0; s < starts.size(); ++s) {
    if (!starts[s]) continue;
    pending.push_back(starts[s]);
    while (!pending.empty()) {
      NfaNode* node = pending.back();
      pending.pop_back();
      Entry entry;
      entry.epsilon = node->isEpsilon();
      entry.terminal = node->isTerminal();
      DlgElement* element = node->getElement();
      entry.element = element ? xElementNumber(element) : -1;
      entry.rule = xRuleNumber(node->getRuleId());
      entry.mark = node->getMark();
      entry.firstNext = static_cast<uint32_t>(successors.size());
      next.clear();
      node->appendNext(next);
      for (NfaNode* successor : next) {
        if (!successor) continue;
        if (!successor->visited) {
          xNumber(successor);
          pending.push_back(successor);
        }
        successors.push_back(static_cast<uint32_t>(successor->number));
      }
      entry.nextCount = static_cast<uint32_t>(successors.size()) - entry.firstNext;
      if (entry.nextCount == 1) {
        entry.firstNext = successors.back();
        successors.pop_back();
      }
      entries[static_cast<size_t>(node->number)] = entry;
    }
  }
}

void NfaGraph::xNumber(NfaNode* node) {
  // Listed before it is marked: a build that fails takes the marks off the
  // listed nodes, so a node marked and not listed would stay marked in the
  // automaton, and every later build would pass it over.
  nodes.push_back(node);
  node->number = static_cast<int>(nodes.size() - 1);
  node->visited = true;
  entries.emplace_back();
}

int NfaGraph::xElementNumber(DlgElement* element) {
  if (elements.size() * 2 >= elementSlots.size()) {
    // Grow to keep the table at most half full.
    std::vector<std::pair<DlgElement*, int>> old;
    old.swap(elementSlots);
    elementSlots.assign(std::max<size_t>(64, old.size() * 2), {nullptr, 0});
    const size_t mask = elementSlots.size() - 1;
    for (const auto& slot : old) {
      if (!slot.first) continue;
      size_t i = slotOf(slot.first, mask);
      while (elementSlots[i].first) i = (i + 1) & mask;
      elementSlots[i] = slot;
    }
  }
  const size_t mask = elementSlots.size() - 1;
  size_t i = slotOf(element, mask);
  while (elementSlots[i].first) {
    if (elementSlots[i].first == element) return elementSlots[i].second;
    i = (i + 1) & mask;
  }
  const int number = static_cast<int>(elements.size());
  elementSlots[i] = {element, number};
  elements.push_back(element);
  return number;
}

int NfaGraph::xRuleNumber(int ruleId) {
  if (lastRule >= 0 && ruleId == lastRuleId) return lastRule;
  // Most graphs hold the nodes of one rule or a few: those are found in the
  // list itself, and the map is filled only once there are more.
  int number = -1;
  if (ruleIds.size() <= kListedRules) {
    const auto listed = std::find(ruleIds.begin(), ruleIds.end(), ruleId);
    if (listed != ruleIds.end()) number = static_cast<int>(listed - ruleIds.begin());
  } else {
    const auto found = ruleNumbers.find(ruleId);
    if (found != ruleNumbers.end()) number = found->second;
  }
  if (number < 0) {
    number = static_cast<int>(ruleIds.size());
    ruleIds.push_back(ruleId);
    if (ruleIds.size() == kListedRules + 1)
      for (size_t r = 0; r < ruleIds.size(); ++r) ruleNumbers.emplace(ruleIds[r], static_cast<int>(r));
    else if (ruleIds.size() > kListedRules + 1)
      ruleNumbers.emplace(ruleId, number);
  }
  lastRuleId = ruleId;
  lastRule = number;
  return lastRule;
}

void NfaGraph::xSee(uint32_t n, Closure& out) {
  seen[n] = stamp;
  out.set.push_back(n);
  out.hash += mixNumber(n);
}

void NfaGraph::xList(uint32_t n, Closure& out) {
  out.nodes.push_back(n);
  const Entry& entry = entries[n];
  if (entry.element < 0) return;
  if (entry.nextCount == 0) out.moves.push_back(Move{entry.element, kNone, entry.rule, entry.mark});
  for (const uint32_t* next = nextBegin(n); next != nextEnd(n); ++next)
    out.moves.push_back(Move{entry.element, *next, entry.rule, entry.mark});
}

void NfaGraph::close(const uint32_t* begin, const uint32_t* end, Closure& out) {
  out.nodes.clear();
  out.moves.clear();
  out.ruleIds.clear();
  out.set.clear();
  out.hash = 0;
  if (++stamp == 0) {
    std::fill(seen.begin(), seen.end(), 0);
    stamp = 1;
  }
  // The initial nodes brought their rule ids when they were added to the set.
  for (const uint32_t* p = begin; p != end; ++p)
    if (isTerminal(*p)) out.ruleIds.push_back(ruleIdAt(getRule(*p)));
  // Each initial node in order, each followed by the nodes first found from
  // it, depth first, pre-order. An initial node met before is listed again;
  // everything behind it is already listed.
  for (const uint32_t* p = begin; p != end; ++p) {
    const uint32_t n = *p;
    xList(n, out);
    if (seen[n] == stamp) continue;
    xSee(n, out);
    if (!isEpsilon(n)) continue;
    stack.emplace_back(n, 0);
    while (!stack.empty()) {
      auto& frame = stack.back();
      const uint32_t* next = nextBegin(frame.first) + frame.second;
      if (next == nextEnd(frame.first)) {
        stack.pop_back();
        continue;
      }
      ++frame.second;
      const uint32_t m = *next;
      if (seen[m] == stamp) continue;
      xSee(m, out);
      xList(m, out);
      if (isTerminal(m)) out.ruleIds.push_back(ruleIdAt(getRule(m)));
      if (isEpsilon(m)) stack.emplace_back(m, 0);
    }
  }
}

}  // namespace Dialog
}  // namespace ZE
