#pragma once
// DFA: a light handle on the start state of a deterministic automaton.
//
// Contract:
// - Copies share the nodes; no copy owns them. The nodes reachable from the
//   start are freed only by an explicit `clear`, called once by whoever holds
//   the automaton (a DFA group, a concept, a rule's private automaton). Every
//   other copy dangles afterwards.
// - An empty automaton (null start) answers every operation with an empty
//   result; only `toDot` logs.
// - The whole-automaton operations run the visitor passes: breadth-first for
//   display, views, propagation and lexicon, depth-first post-order
//   for sorting. Both walks are iterative and end on cycles.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <string>

#include "compiler/capturetable.h"

namespace ZE {
namespace Dialog {

class DfaNode;
class DfaVisitor;

class DFA {
public:
  DFA() = default;
  explicit DFA(DfaNode* start) : start(start) {}

  // Breadth-first visit of every node reachable from the start, start first,
  // then in the order nodes are first reached; the links are read after the
  // visit, so a pass that rewrites them is followed as rewritten. Does nothing
  // on an empty automaton.
  void traverse(DfaVisitor& visitor) const;

  // Frees every node reachable from the start (collected first, then deleted)
  // and empties the handle.
  void clear();

  // True when the start node exists and is active.
  bool isActive() const;

  // Replaces the variable table of every link of every reachable node by
  // `variables`; nothing when the table is empty or the automaton is. A
  // change to the automaton for good: the matchers never call it (a walk
  // carries the table of the link that entered a concept instead).
  void propagateVariables(const CaptureTable& variables);

  // The words on the automaton's edges, concepts' words included.
  QSet<QString> getLexicon() const;

  // The start node first and, where there is no cycle, every node before
  // the nodes it leads to.
  QList<DfaNode*> getSortedNodes() const;

  // One line per link, "N --(label)--> M", active nodes as "[N]"; UTF-8.
  std::string toString() const;
  // The same with each edge's variable table: " [rule,mark]" per entry.
  std::string toVerboseString() const;

  // Graphviz text; on an empty automaton logs two errors and returns "".
  QString toDot(const QString& name) const;

  // JSON text of the arrays "nodes" and "links"; "" for an empty automaton.
  std::string toJson() const;

  bool isEmpty() const { return start == nullptr; }
  DfaNode* getStart() const { return start; }

  bool operator==(const DFA& other) const { return start == other.start; }
  bool operator!=(const DFA& other) const { return start != other.start; }

  // The start state; null for an empty automaton. Read directly by walkers.
  DfaNode* start = nullptr;

  template <class Archive>
  friend void serialize(Archive& ar, DFA& dfa, const unsigned int version);

private:
  // Depth-first post-order visit from `node`; nodes in `visited` are skipped.
  void xTraverse(DfaVisitor& visitor, DfaNode* node, QSet<DfaNode*>& visited) const;
};

}  // namespace Dialog
}  // namespace ZE
