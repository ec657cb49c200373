#pragma once
// DfaInstantiatorState: one record of the DFA sentence walker's state tree.
//
// One record per automaton state reached along an explored link. It holds
// the node's links it may still follow (pointers into the node's own link
// vector, in reverse link order, self-links left out; a trailing null entry
// stands for leaving a concept), the indices still pending (the last one is
// current), the indices set aside because their branch was blocked, the child
// record of every link stepped along, the continuation records of enclosing
// concept walks (innermost last), the walk order (`mode`: 0 "first",
// 1 "rand", 2 "seq") and the command the element last stepped along produced.
// Children whose links can never be walked again are dropped, so the tree
// stays as small as the part of the automaton still to be enumerated.
// Nodes, links and elements are not owned.
#include <QHash>
#include <QList>
#include <QSet>
#include <QVector>
#include <climits>
#include <cstdint>
#include <vector>

#include "elements/outputcommand.h"

namespace ZE {
namespace Dialog {

class DfaLink;
class DfaNode;

// A state found to give nothing in a walk (`DfaWalkPath`): whether its branch
// ended blocked, and the first search in which a branch below it ended
// blocked (0: none; it then gives nothing whatever the elements produce).
struct DfaDeadState {
  bool blocked = false;
  uint64_t blockedSince = 0;
};

class DfaInstantiatorState {
public:
  DfaInstantiatorState() = default;
  // Builds the successors at once.
  DfaInstantiatorState(DfaNode* node, int mode);
  // Copies `returnStack`; the successors are built later (`initSuccessors`).
  DfaInstantiatorState(DfaNode* node, int mode, const QVector<DfaInstantiatorState>& returnStack);
  DfaInstantiatorState(const DfaInstantiatorState&) = default;
  DfaInstantiatorState& operator=(const DfaInstantiatorState&) = default;

  void initSuccessors();
  bool hasNext() const { return !pending.isEmpty(); }
  // The link of the current successor; null for the concept exit.
  const DfaLink* currentLink() const;
  // In mode 1, draws the current successor afresh among those pending
  // (uniformly, in constant time).
  void prepareStep();
  // Steps along the current successor: the continuation record for the
  // concept exit, the child record for a link, or null when the element
  // cannot be produced now (its `execute` runs) or there is nowhere to go.
  DfaInstantiatorState* stepCurrent();
  // `prepareStep`, then `stepCurrent`.
  DfaInstantiatorState* step();
  // The record reached through `link`, created on the first step.
  DfaInstantiatorState* getChild(const DfaLink* link);
  // Drops the current successor; a blocked one is set aside.
  void advance(bool blocked);
  // Drops the current successor for good, together with its child record.
  void discardCurrent();
  // In mode 0, keeps only the current successor.
  void keepCurrentOnly();
  // Ends the record's walk before it begins: its state is known to give
  // nothing here (`DfaWalkPath`); `blocked` as its branch ended.
  void skip(bool blocked);
  // True when the record's branch ended on an element that could not be
  // produced (the command of its last step, or of the branch it stands for).
  bool endsBlocked() const { return command.getType() == OutputType::Unsatisfied; }
  // Puts the set-aside successors back (once) here and below; a skipped
  // record gets all of its successors back; dead states are forgotten.
  void rewind();
  // Forgets the dead states here and below.
  void forgetDead();
  void restoreSetAside();
  // True when this record or one below it (children, continuations) stands
  // in one of `states`.
  bool reachesAny(const QSet<DfaNode*>& states) const;
  // True when what the record holds, here and below (children,
  // continuations, the walk after its exit), fits what it stands on, as
  // the walker takes for granted: its successors are links of its node
  // (the concept exit only last, with a continuation to go on with), its
  // pending and set-aside indices lie within them, its children hang under
  // links among them, and it holds one continuation per concept entered on
  // the way to it (`depth`). A record read from an archive may not.
  bool fits(int depth) const;
  DfaNode* getNode() const { return node; }
  OutputCommand getCommand() const { return command; }
  const OutputCommand& commandRef() const { return command; }
  bool hasContinuation() const { return !returnStack.isEmpty(); }
  int depth() const { return returnStack.size(); }
  int getMode() const { return mode; }

  DfaNode* node = nullptr;
  std::vector<const DfaLink*> successors;
  QList<int> pending;
  QList<int> setAside;
  QHash<const DfaLink*, DfaInstantiatorState> children;
  QVector<DfaInstantiatorState> returnStack;
  // The walk after the concept from this record's exit: a copy of the
  // innermost continuation (0 or 1 entry), so that the records below this
  // one still receive the continuation as it was when the concept was entered.
  QVector<DfaInstantiatorState> exitWalk;
  int mode = 0;
  OutputCommand command;

  // The walker's bookkeeping (`DfaWalkPath`; not archived): the walk the
  // record belongs to, once reached (`placed`); the shallowest path
  // position a cycle cut below it looked at; the first search in which a
  // branch below it ended blocked (0: none); whether a sentence went
  // through it (or may have: a record read from an archive); whether its
  // walk was skipped.
  uint64_t walk = 0;
  // In the first record of a walk: the states of that walk found to give
  // nothing.
  QHash<const DfaNode*, DfaDeadState> deadStates;
  int lowestCut = INT_MAX;
  uint64_t blockedSince = 0;
  bool placed = false;
  bool yielded = false;
  bool skipped = false;

private:
  // Drops the children whose link is neither pending nor set aside.
  void xPruneChildren();
  // Moves a uniformly drawn pending entry to the end (current).
  void xDrawCurrent();
  void xShuffle(QList<int>& list);
};

}  // namespace Dialog
}  // namespace ZE
