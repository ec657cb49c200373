/*
 * Holds a list of NFA nodes and the rule ids of its terminals, and turns it into a deterministic
 * state. `closure` extends the list by what is reachable without input, `getNodeSet` and `hash`
 * give its order-free identity, and `getTransitions` groups the successors of consuming nodes by
 * element. The closure marks nodes through their own `visited` flag and clears every mark before
 * returning.
 */
#include "compiler/nfastateset.h"

#include <algorithm>
#include <boost/functional/hash.hpp>
#include <utility>

#include "compiler/nfanode.h"

namespace ZE {
namespace Dialog {

void NfaStateSet::add(NfaNode* node) {
  // Null open ends, passed on from `getNext` by `getTransitions`, are dropped here.
  if (!node) return;
  nodes.append(node);
  if (node->isTerminal()) ruleIds.append(node->getRuleId());
}

void NfaStateSet::closure() {
  // The initial nodes are appended directly, not through `add`, so they keep their places ahead of
  // the nodes found later and their terminal ids are not recorded a second time.
  const QList<NfaNode*> initial = nodes;
  nodes.clear();
  // Depth first, pre-order, with an explicit stack: a frame is a node's
  // successors and the position of the next one to look at.
  std::vector<std::pair<std::vector<NfaNode*>, size_t>> stack;
  for (NfaNode* node : initial) {
    nodes.append(node);
    node->visited = true;
    // A basic node consumes an element, so nothing past it is reachable without input.
    if (!node->isEpsilon()) continue;
    stack.emplace_back();
    node->appendNext(stack.back().first);
    while (!stack.empty()) {
      // Taken anew on each pass, since pushing a frame below can move the others.
      auto& frame = stack.back();
      if (frame.second >= frame.first.size()) {
        stack.pop_back();
        continue;
      }
      NfaNode* next = frame.first[frame.second++];
      // Visited nodes, the initial ones included, are skipped, so a node reached twice is listed
      // once and loops end.
      if (!next || next->visited) continue;
      add(next);
      next->visited = true;
      if (!next->isEpsilon()) continue;
      stack.emplace_back();
      next->appendNext(stack.back().first);
    }
  }
  // Every marked node was listed, so this leaves all flags clear for the next closure.
  for (NfaNode* node : nodes) node->visited = false;
}

std::vector<NfaNode*> NfaStateSet::getNodeSet() const {
  std::vector<NfaNode*> set(nodes.begin(), nodes.end());
  // Sorting by address and dropping repeats makes lists with the same nodes in any order or
  // multiplicity compare equal.
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

uint NfaStateSet::hash() const {
  const std::vector<NfaNode*> set = getNodeSet();
  // Hashes the sorted distinct set, so equal sets by `operator==` hash alike.
  return static_cast<uint>(boost::hash_range(set.begin(), set.end()));
}

void NfaStateSet::getTransitions(QList<DlgElement*>& elements, QHash<DlgElement*, NfaStateSet>& targets,
                                 QHash<DlgElement*, CaptureTable>& marks) const {
  for (NfaNode* node : nodes) {
    DlgElement* element = node->getElement();
    if (!element) continue;
    auto it = targets.find(element);
    // First time this element is met: `elements` keeps the order of first appearance across the
    // nodes.
    if (it == targets.end()) {
      elements.append(element);
      it = targets.insert(element, NfaStateSet());
    }
    // Successors accumulate over every node that consumes this element.
    for (NfaNode* next : node->getNext()) it->add(next);
    // Only marks above 0 are captures, recorded under the node's rule id.
    if (node->getMark() > 0) marks[element].insert(node->getRuleId(), node->getMark());
  }
}

}  // namespace Dialog
}  // namespace ZE
