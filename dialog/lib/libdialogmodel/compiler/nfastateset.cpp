#include "compiler/nfastateset.h"

#include <boost/functional/hash.hpp>
#include <utility>
#include <vector>

#include "compiler/nfanode.h"

namespace ZE {
namespace Dialog {

void NfaStateSet::add(NfaNode* node) {
  if (!node) return;
  nodeSet.insert(node);
  nodes.append(node);
  if (node->isTerminal()) ruleIds.append(node->getRuleId());
}

void NfaStateSet::closure() {
  const QList<NfaNode*> initial = nodes;
  nodes.clear();
  // Depth first, pre-order, with an explicit stack: a frame is a node and the
  // position of the next successor to look at.
  std::vector<std::pair<QList<NfaNode*>, int>> stack;
  for (NfaNode* node : initial) {
    nodes.append(node);
    node->visited = true;
    if (!node->isEpsilon()) continue;
    stack.emplace_back(node->getNext(), 0);
    while (!stack.empty()) {
      auto& frame = stack.back();
      if (frame.second >= frame.first.size()) {
        stack.pop_back();
        continue;
      }
      NfaNode* next = frame.first.at(frame.second++);
      if (!next || next->visited) continue;
      add(next);
      next->visited = true;
      if (next->isEpsilon()) stack.emplace_back(next->getNext(), 0);
    }
  }
  for (NfaNode* node : nodes) node->visited = false;
}

uint NfaStateSet::hash() const {
  return static_cast<uint>(boost::hash_range(nodeSet.begin(), nodeSet.end()));
}

void NfaStateSet::getTransitions(QList<DlgElement*>& elements, QHash<DlgElement*, NfaStateSet>& targets,
                                 QHash<DlgElement*, CaptureTable>& marks) const {
  for (NfaNode* node : nodes) {
    DlgElement* element = node->getElement();
    if (!element) continue;
    auto it = targets.find(element);
    if (it == targets.end()) {
      elements.append(element);
      it = targets.insert(element, NfaStateSet());
    }
    for (NfaNode* next : node->getNext()) it->add(next);
    if (node->getMark() > 0) marks[element].insert(node->getRuleId(), node->getMark());
  }
}

}  // namespace Dialog
}  // namespace ZE
