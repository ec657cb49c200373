#pragma once
// The states and transitions of a deterministic automaton.
//
// DfaEdge: the label of a transition: the element consumed (not owned) and
// the capture table, rule id -> the signed 8-bit mark (1..127) that the NFA
// nodes of that rule carry on this element. Implicitly shared: cheap to copy.
//
// DfaLink: one transition, an edge and the target node (not owned).
//
// DfaNode: one state: the ids of the rules accepted here (in the order the
// state set gave them), its outgoing links in the order they were added, and
// the count of active rules that registered it (active while above 0; it may
// go negative). A node owns its links but not the nodes they lead to; nodes
// are freed only by `DFA::clear`. The link vector is reserved once, before the
// links are added, and must not change while a walk holds pointers into it.
//
// Every change of a node's links, active count or accepted rule ids
// (`addLink`, `setLink` of another element or target, `reserveLinks`,
// `editLinks`, `setRuleActive`, `setRuleIds`, `addRuleId`) moves the
// process-wide `changeCount` on, so a reader that copied what it needs of
// many nodes (the fast matcher's table) learns with one read that it must
// look again. A new capture table alone counts only when it is empty where
// the old one was not or the other way round (readers read tables in place,
// and may keep only whether a link captures).
//
// DfaNodeCache: what a reader attaches to a node to find its links faster
// (the matchers' link index), which knows the links' elements and targets, not
// their capture tables. The node owns it and drops it whenever its links
// change through `addLink`, `setLink` (unless only the table changes) or
// `reserveLinks`.
#include <QList>
#include <atomic>
#include <vector>

#include "compiler/capturetable.h"

namespace ZE {
namespace Dialog {

class DlgElement;
class DfaNode;
class NfaStateSet;

class DfaEdge {
public:
  DfaEdge() = default;
  explicit DfaEdge(DlgElement* element) : element(element) {}
  DfaEdge(DlgElement* element, const CaptureTable& variables) : element(element), variables(variables) {}
  DfaEdge(const DfaEdge&) = default;
  DfaEdge& operator=(const DfaEdge&) = default;
  virtual ~DfaEdge();

  DlgElement* getElement() const { return element; }
  // A copy of the capture table.
  virtual CaptureTable getVariables() const { return variables; }
  // True for a wildcard element (type 2) carrying at least one capture.
  virtual bool hasWildcardVariables() const;
  // Equal elements (the element's own equality), then every rule of this
  // table has the same mark in `other` (a missing id counts as 0).
  virtual bool operator==(const DfaEdge& other) const;

  DlgElement* element = nullptr;
  CaptureTable variables;
};

class DfaLink {
public:
  DfaLink() = default;
  DfaLink(const DfaEdge& edge, DfaNode* target) : edge(edge), target(target) {}

  const DfaEdge& getEdge() const { return edge; }
  DfaNode* getTarget() const { return target; }
  // Equal target nodes (deep), then equal edges.
  bool operator==(const DfaLink& other) const;

  DfaEdge edge;
  DfaNode* target = nullptr;
};

class DfaNodeCache {
public:
  virtual ~DfaNodeCache();
};

class DfaNode {
public:
  DfaNode() = default;
  // Copies the accepted rule ids of the state set; no links, count 0.
  explicit DfaNode(const NfaStateSet& set);
  DfaNode(const DfaNode&) = delete;
  DfaNode& operator=(const DfaNode&) = delete;
  // Destroys the links; their targets stay.
  virtual ~DfaNode();

  const QList<int>& getRuleIds() const { return ruleIds; }
  // Counted as a change.
  void setRuleIds(const QList<int>& ids) {
    ruleIds = ids;
    countChange();
  }
  void addRuleId(int id) {
    ruleIds.append(id);
    countChange();
  }
  const std::vector<DfaLink>& getLinks() const { return links; }
  // The links to change in place: counted as a change, the cache dropped.
  std::vector<DfaLink>& editLinks();
  int getLinkCount() const { return static_cast<int>(links.size()); }
  // The link at `index` (0 <= index < getLinkCount(), unchecked).
  const DfaLink* getLink(int index) const { return &links[static_cast<size_t>(index)]; }

  // True when at least one rule is accepted here.
  bool isFinal() const { return !ruleIds.isEmpty(); }
  // True while the active count is above 0.
  bool isActive() const { return activeCount > 0; }
  int getActiveCount() const { return activeCount; }
  // +1 when `active`, else -1.
  void setRuleActive(bool active) {
    activeCount += active ? 1 : -1;
    countChange();
  }

  void reserveLinks(int count) {
    dropCache();
    countChange();
    links.reserve(static_cast<size_t>(count));
  }
  void addLink(DlgElement* element, DfaNode* target);
  void addLink(DlgElement* element, DfaNode* target, const CaptureTable& variables);
  // Replaces the link at `index` (unchecked); the first form leaves an empty table.
  void setLink(int index, DlgElement* element, DfaNode* target);
  void setLink(int index, DlgElement* element, DfaNode* target, const CaptureTable& variables);

  // Same number of links, pairwise equal (a self-loop matches only a
  // self-loop), equal active counts and equal rule-id lists. Ends on cycles:
  // a pair of nodes already under comparison counts as equal.
  bool operator==(const DfaNode& other) const;

  // The attached cache; null when none.
  DfaNodeCache* getCache() const { return cache.load(std::memory_order_acquire); }
  // Attaches `made` (taking it) unless a cache is attached already: then
  // `made` is deleted and the attached one returned.
  DfaNodeCache* attachCache(DfaNodeCache* made) const;
  void dropCache();

  // Moves on at every counted change of any node (wraps around).
  static unsigned changeCount() { return changes.load(std::memory_order_acquire); }

  template <class Archive>
  friend void serialize(Archive& ar, DfaNode& node, const unsigned int version);

private:
  QList<int> ruleIds;
  static void countChange() { changes.fetch_add(1, std::memory_order_acq_rel); }

  std::vector<DfaLink> links;
  int activeCount = 0;
  mutable std::atomic<DfaNodeCache*> cache{nullptr};
  static std::atomic<unsigned> changes;
};

}  // namespace Dialog
}  // namespace ZE
