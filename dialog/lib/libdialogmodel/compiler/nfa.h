#pragma once
// NFA: the handle of a non-deterministic automaton over dialog elements.
//
// Contract:
// - Light: copying an NFA copies its two fields (start, open ends) and shares
//   the nodes. The nodes belong to whoever holds the handle as owner (a rule,
//   a function element, a dynamic concept) and are freed only by `clear`.
// - An automaton is open while `ends` is not empty (it can still be appended
//   to); `close` ends every open path in one terminal node.
// - Every walk over the nodes uses the breadth-first order of `getNodes`
//   (start first, then each node where it is first reached); null successor
//   entries (open ends) are skipped.
// - An empty automaton (null start) answers with empty results: no nodes, no
//   words, an empty text, rule id -1, mark 0.
#include <QList>
#include <QStringList>
#include <string>

namespace ZE {
namespace Dialog {

class DlgElement;
class NfaNode;

class NFA {
public:
  // An empty automaton.
  NFA() = default;
  // One basic node consuming `element`: the start and the only open end.
  NFA(DlgElement* element, int ruleId);
  NFA(const NFA&) = default;
  NFA& operator=(const NFA&) = default;
  // Releases the open-end list only; the nodes stay.
  virtual ~NFA();

  // True when there is no start node (a Marker is always empty).
  virtual bool isEmpty() const;
  // The rule id of the start node; -1 for an empty automaton.
  virtual int getRuleId() const;
  // Gives every reachable node the capture mark `mark`.
  virtual void setMark(signed char mark);
  // The mark of the start node; 0 for an empty automaton.
  virtual signed char getMark() const;
  // 0 for a plain automaton; a Marker answers its group kind.
  virtual signed char getMarkerKind() const;

  // Any one of `pieces` (a new split as start). The pieces stay owned by the
  // caller; their nodes pass into the result.
  static NFA* createAlternative(const QList<NFA*>& pieces, int ruleId);
  // Any one of `pieces`, or nothing (the split itself is also an open end).
  static NFA* createOptional(const QList<NFA*>& pieces, int ruleId);

  // This automaton followed by `next`: every open end is connected to the
  // start of `next`, whose open ends become ours.
  void append(const NFA& next);
  // This automaton zero or more times, through a new split; the ends that
  // lead back are flagged as loops.
  void repeat();
  // Ends every open path in one new terminal node; nothing without open ends.
  void close();
  // A copy of the node graph for rule `ruleId`, terminal nodes left out (the
  // nodes that led to them become open ends again). Copies carry mark 0 and
  // keep their loop flags.
  NFA* clone(int ruleId) const;

  // Deletes every reachable node, empties the handle.
  void clear();
  // Appends every reachable node once, breadth-first.
  void getNodes(QList<NfaNode*>& out) const;
  // Appends the words of the automaton (concepts contribute the words of
  // their compiled automaton); each word once, first occurrence first.
  void getLexicon(QStringList& out) const;
  // One line per successor entry: "N --(label)--> M", loop edges drawn as
  // "M <--(label)-- N"; an open end writes no successor number. UTF-8.
  std::string toString() const;

  NfaNode* getStart() const { return start; }
  const QList<NfaNode*>& getEnds() const { return ends; }

  // The start node; null for an empty automaton.
  NfaNode* start = nullptr;
  // The open ends, in the order the construction produced them.
  QList<NfaNode*> ends;

  template <class Archive>
  friend void serialize(Archive& ar, NFA& nfa, const unsigned int version);
};

}  // namespace Dialog
}  // namespace ZE
