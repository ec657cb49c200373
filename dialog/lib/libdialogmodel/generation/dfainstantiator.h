#pragma once
// DfaInstantiator: enumerates, one at a time, the paths a DFA accepts (that
// it does not own) and turns each into output commands or sentence text.
//
// Contract:
// - Depth first; a path is reported once its last state has become a leaf,
//   so a state that accepts and goes on yields its longer paths first at the
//   top level; inside a concept the exit is tried first (shorter first).
// - Concept edges are walked through the concept's own DFA.
// - Ordered mode follows link order; random mode draws the root's successor
//   (and that of a concept entered from it) afresh at every step; deeper
//   records walk in order unless a property edge sets their mode. Either way
//   every accepted path comes exactly once until `reset`.
// - Self-links are never followed, nor a link back to a state already on the
//   current descent within the same concept walk, nor a concept already being
//   walked: cyclic automata end.
// - Each call's first descent starts from the start state, producing every
//   element on its path with what it produces now; the next descents of the
//   call go on from where the last one stopped (drawing again, as a descent
//   from the start would, at the random records above).
// - Cost: a state found to give no sentence whatever path leads there is not
//   walked again (`DfaWalkPath`; within the call only, when it gave nothing
//   because an element could not be produced: what the elements produce may
//   change between calls): the time grows with the automaton and the
//   sentences given, not with the paths that fail.
// - An element instantiating to type 19 blocks its branch (its `execute`
//   runs); `instantiate` offers the branch again after its next rewind.
// - Accepted rule ids: empty means every rule id of 0 or more.
// - Building from a DFA or copying reseeds the process-wide generator with
//   the current time (`WalkRandom`). Under a fixed seed a walk gives the same
//   sentences every time, but two builds of the walker need not give them in
//   the same order: a subtree one of them skips (found to give nothing) skips
//   its draws, so the draws after it shift; under a limit on the sentences,
//   a different subset may be given.
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>
#include <string>

#include "compiler/dfa.h"
#include "elements/outputcommand.h"
#include "generation/dfainstantiatorstate.h"
#include "generation/dfawalkpath.h"

namespace ZE {
namespace Dialog {

class DfaInstantiator {
public:
  // No DFA, ordered; no seeding, no reset (used when loading).
  DfaInstantiator();
  DfaInstantiator(DFA dfa, bool randomOrder);
  // Copies the DFA, accepted ids and order; reseeds; starts a fresh walk.
  DfaInstantiator(const DfaInstantiator& other);
  // Copies the DFA, accepted ids and order; starts a fresh walk.
  DfaInstantiator& operator=(const DfaInstantiator& other);
  ~DfaInstantiator();

  // A fresh walk from the start node; nothing without a DFA.
  void reset();
  // True when the walk stands in one of `states` (a record of its walk, a
  // concept's included).
  bool walksThrough(const QSet<DfaNode*>& states) const { return root.reachesAny(states); }
  // True when the walk state fits the DFA: the walk starts on its start
  // state (nowhere without one) and every record fits what it stands on
  // (`DfaInstantiatorState::fits`). A walk read from an archive may not.
  bool walkFits() const { return root.getNode() == dfa.start && root.fits(0); }
  // Frees the current DFA, then walks `dfa` from its start.
  void setDfa(DFA dfa);
  // Frees the DFA's nodes (only for an owner that handed it over for good).
  void deleteDfa();
  // Lets go of the DFA, and of the walk into it, without freeing anything.
  void releaseDfa();
  DFA getDfa() const { return dfa; }
  void setAcceptedRuleIds(const QSet<int>& ids);
  QSet<int> getAcceptedRuleIds() const { return acceptedRuleIds; }
  bool isRandomOrder() const { return randomOrder; }
  // `DFA::toString`; "" without a DFA.
  std::string toString() const;

  // The next sentence (type-1 texts joined by blanks) into `sentence`; false,
  // leaving it untouched, without a DFA or once every path was given.
  bool nextSentence(QString& sentence);
  // Rewinds, takes the next path (restarting once when exhausted) and
  // appends its commands and a type-42 "scope"; empties `commands` when
  // nothing is found; nothing without a DFA.
  void instantiate(QList<OutputCommand>& commands);
  // `instantiate` rendered as text (type 62 as "a(b)" with `withParens`).
  void appendNextSentence(QString& text, bool withParens);

  template <class Archive>
  friend void serialize(Archive& ar, DfaInstantiator& walker, const unsigned int version);

private:
  // Finds the next accepted path and leaves the records that stepped along
  // it, root first, in `path`.
  bool xFindNextPath();
  // Where the next descent starts (the path cut back to before it); `drawn`
  // when that record already drew its successor.
  DfaInstantiatorState* xResumePoint(bool& drawn);
  // Forgets the descent (the records change).
  void xForgetWalk();
  bool xNextPath(QList<OutputCommand>& commands);
  bool xNextPathOrRestart(QList<OutputCommand>& commands);
  bool xAcceptsRule(const DfaNode* node) const;
  static QString xToText(const QList<OutputCommand>& commands, bool withParens);

  DFA dfa;
  QSet<int> acceptedRuleIds;
  DfaInstantiatorState root;
  bool randomOrder = false;
  // The last descent (never copied): the next one of the same call goes on
  // from it while `resumable`.
  DfaWalkPath path;
  bool resumable = false;
};

}  // namespace Dialog
}  // namespace ZE
