#pragma once
// NfaBuilder: turns a flat stream of pattern operations (push an element,
// open a group, close it as a sequence, alternatives or optional part) into
// one NFA, with a stack of pieces and group markers.
//
// Contract:
// - Call order: `start`, an outer `openGroup`, any balanced mix of pushes,
//   openings and closings, the outer closing, `getResult`.
// - A wildcard matches one or more tokens and takes one capture number.
// - A repeated group means one to ten occurrences of the group wherever it
//   stands (its copies form one sequence piece).
// - Capture marks: the n-th piece marked in a build carries n on every node
//   (a group's mark overrides the marks inside it); marks above 127 count as
//   not captured.
// - A closing without an opening stops at the bottom of the stack and treats
//   it as the group's start; `getResult` of an empty stack is an empty NFA.
// - Node ownership passes to the caller of `getResult`/`build`; the builder
//   never frees nodes. Pieces left over from unbalanced groups are freed at
//   the next `start`.
// - The handles of pieces joined into another piece, and of group markers,
//   are kept (a few dozen at most) for the next pieces of the builder's
//   builds, with their end lists' room: a word then costs the builder one
//   allocation, its node.
#include <QList>
#include <QVector>
#include <vector>

namespace ZE {
namespace Dialog {

class DlgElement;
class NFA;

class NfaBuilder {
public:
  NfaBuilder() = default;
  NfaBuilder(const NfaBuilder&) = delete;
  NfaBuilder& operator=(const NfaBuilder&) = delete;
  // Releases the stack without deleting the automata still on it.
  ~NfaBuilder();

  // Begins a build for rule `ruleId`; the mark counter restarts.
  void start(int ruleId);
  bool isBuilding() const { return building; }
  // Abandons the build: frees the pieces on the stack; not building.
  void reset();
  // Pushes the automaton of one element (captured when `mark`).
  void pushElement(DlgElement* element, bool mark);
  void openGroup(bool mark);
  void openRepeatGroup(bool mark);
  void closeSequence();
  void closeAlternative();
  void closeOptional();
  // Ends the build and hands out the closed automaton (an empty one when
  // nothing was built).
  NFA* getResult();
  // The automaton of any of `alternatives` (each a list of elements) for
  // `ruleId`; null for an empty list.
  NFA* build(const QList<QList<DlgElement*>>& alternatives, int ruleId);
  // Pushes a copy of `nfa` for the current rule as a piece.
  void pushCopy(NFA* nfa, bool mark);

  int getRuleId() const { return ruleId; }
  int getDepth() const { return pieces.size(); }

  template <class Archive>
  friend void serialize(Archive& ar, NfaBuilder& builder, const unsigned int version);

private:
  // The top of the stack; null at the bottom.
  NFA* xPop();
  void xMark(NFA* piece);
  void xTransferMark(NFA* marker, NFA* result);
  // Where the innermost group's pieces start on the stack (the index after
  // its marker, 0 at the bottom); the marker (null at the bottom) goes to
  // `marker`.
  int xGroupStart(NFA*& marker) const;
  // Takes the group starting at `first` and its marker off the stack.
  void xDropGroup(int first);
  // Pops the pieces above the innermost marker, in push order; the marker
  // (null at the bottom of the stack) goes to `marker`.
  QList<NFA*> xPopGroup(NFA*& marker);
  // Pushes `result`, repeated as its group asks, and frees the marker.
  void xPushResult(NFA* marker, NFA* result);
  // `result` followed by `piece` (whose handle is freed; its nodes pass
  // into `result`, or are freed when `result` has no open end).
  void xAppend(NFA* result, NFA* piece);
  // `result` followed by nine optional copies of itself, as one piece.
  void xRepeat(NFA* result, signed char mark);
  // A piece of one node consuming `element`, or a marker of `kind`: a kept
  // handle when there is one.
  NFA* xNewPiece(DlgElement* element);
  NFA* xNewMarker(signed char kind);
  // Keeps (or frees) the handle of a piece whose nodes now belong to another
  // piece, or of a marker whose group was closed.
  void xRecycle(NFA* handle);

  QVector<NFA*> pieces;
  std::vector<NFA*> sparePieces;   // plain handles: no start, no ends
  std::vector<NFA*> spareMarkers;  // markers
  bool building = false;
  int ruleId = 0;
  signed char markCount = 0;
};

}  // namespace Dialog
}  // namespace ZE
