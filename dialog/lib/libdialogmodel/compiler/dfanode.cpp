#include "compiler/dfanode.h"

#include <QPair>
#include <QSet>

#include "compiler/nfastateset.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

namespace {

using PairSet = QSet<QPair<const DfaNode*, const DfaNode*>>;

bool nodesEqual(const DfaNode& a, const DfaNode& b, PairSet& underComparison);

bool linksEqual(const DfaLink& a, const DfaLink& b, PairSet& underComparison) {
  if (!a.target || !b.target) {
    if (a.target != b.target) return false;
  } else if (!nodesEqual(*a.target, *b.target, underComparison)) {
    return false;
  }
  return a.edge == b.edge;
}

bool nodesEqual(const DfaNode& a, const DfaNode& b, PairSet& underComparison) {
  if (&a == &b) return true;
  // A pair already under comparison higher up is taken as equal, so that a
  // cycle through several nodes ends.
  const QPair<const DfaNode*, const DfaNode*> pair(&a, &b);
  if (underComparison.contains(pair)) return true;
  const std::vector<DfaLink>& linksA = a.getLinks();
  const std::vector<DfaLink>& linksB = b.getLinks();
  if (linksA.size() != linksB.size()) return false;
  underComparison.insert(pair);
  bool equal = true;
  for (size_t i = 0; equal && i < linksA.size(); ++i) {
    const DfaLink& la = linksA[i];
    const DfaLink& lb = linksB[i];
    const bool loopA = la.target == &a;
    const bool loopB = lb.target == &b;
    if (loopA || loopB)
      equal = loopA && loopB;
    else
      equal = linksEqual(la, lb, underComparison);
  }
  underComparison.remove(pair);
  return equal && a.getActiveCount() == b.getActiveCount() && a.getRuleIds() == b.getRuleIds();
}

}  // namespace

std::atomic<unsigned> DfaNode::changes{0};

DfaEdge::~DfaEdge() = default;

DfaNodeCache::~DfaNodeCache() = default;

DfaNodeCache* DfaNode::attachCache(DfaNodeCache* made) const {
  DfaNodeCache* expected = nullptr;
  if (cache.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
    return made;
  delete made;
  return expected;
}

void DfaNode::dropCache() {
  // Most nodes never get a cache (every node of a rule's private automaton is
  // made, linked and freed without one): a plain read spares them a locked
  // exchange per link added and per node freed. A cache attached by a reader
  // is seen here, as the writer's change of the links already had to wait
  // for that reader.
  if (cache.load(std::memory_order_acquire)) delete cache.exchange(nullptr, std::memory_order_acq_rel);
}

bool DfaEdge::hasWildcardVariables() const {
  return element && element->isType(ElementType::Open) && !variables.isEmpty();
}

bool DfaEdge::operator==(const DfaEdge& other) const {
  if (!element || !other.element) {
    if (element != other.element) return false;
  } else if (!(*element == *other.element)) {
    return false;
  }
  for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
    if (other.variables.value(it.key(), 0) != it.value()) return false;
  return true;
}

bool DfaLink::operator==(const DfaLink& other) const {
  PairSet underComparison;
  return linksEqual(*this, other, underComparison);
}

DfaNode::DfaNode(const NfaStateSet& set) : ruleIds(set.ruleIds) {}

DfaNode::~DfaNode() { dropCache(); }

std::vector<DfaLink>& DfaNode::editLinks() {
  dropCache();
  countChange();
  return links;
}

void DfaNode::addLink(DlgElement* element, DfaNode* target) {
  dropCache();
  countChange();
  links.emplace_back(DfaEdge(element), target);
}

void DfaNode::addLink(DlgElement* element, DfaNode* target, const CaptureTable& variables) {
  dropCache();
  countChange();
  links.emplace_back(DfaEdge(element, variables), target);
}

void DfaNode::setLink(int index, DlgElement* element, DfaNode* target) {
  dropCache();
  countChange();
  links[static_cast<size_t>(index)] = DfaLink(DfaEdge(element), target);
}

void DfaNode::setLink(int index, DlgElement* element, DfaNode* target, const CaptureTable& variables) {
  DfaLink& link = links[static_cast<size_t>(index)];
  // A new capture table alone leaves what the cache knows unchanged.
  if (link.edge.element != element || link.target != target) {
    dropCache();
    countChange();
  } else if (link.edge.variables.isEmpty() != variables.isEmpty()) {
    countChange();
  }
  link = DfaLink(DfaEdge(element, variables), target);
}

bool DfaNode::operator==(const DfaNode& other) const {
  PairSet underComparison;
  return nodesEqual(*this, other, underComparison);
}

}  // namespace Dialog
}  // namespace ZE
