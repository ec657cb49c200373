#pragma once
// DfaWalkPath: the DFA walker's current descent, the records from the root
// to the deepest one stepped, and what the walk learnt on the way.
//
// Contract:
// - Each record on the path belongs to one walk: the rule's own, or one per
//   concept entered (entering a concept starts a walk, leaving it goes on
//   with the walk that entered it). A walk's states on the path are indexed,
//   so whether a step closes a cycle (a state already on its walk, or a
//   concept already being walked) is told in constant time, not by scanning
//   the path.
// - Dead states: a record whose whole subtree gave no sentence, and whose
//   cycle cuts never looked above it, tells that its state, in its walk,
//   gives no sentence whatever path leads there (another path may only cut
//   more). A record reached later on such a state is made a leaf at once
//   (`place`), as its own walk would have ended, so a rule whose paths are
//   blocked costs the states of its automaton, not the number of its paths.
//   A walk's dead states are kept in its first record (the root, or the
//   concept's start), so they go with it; the walker forgets them
//   (`DfaInstantiatorState::forgetDead`) when blocked branches are offered
//   again: what blocked them may have changed.
// - A state that gave nothing because a branch below it ended blocked gave
//   nothing only with what the elements produce now (the robot's memory),
//   which may change between two calls of the walker: its mark holds only
//   within the search (`beginSearch`, one per call) in which every such
//   branch blocked. A state that gave nothing with no branch blocked gives
//   nothing whatever the elements produce, and its mark is kept.
// - Records are not owned; the caller keeps them alive while on the path.
#include <QVector>
#include <cstdint>
#include <vector>

namespace ZE {
namespace Dialog {

class DfaInstantiatorState;
class DfaNode;

class DfaWalkPath {
public:
  int size() const { return records.size(); }
  bool isEmpty() const { return records.isEmpty(); }
  DfaInstantiatorState* at(int index) const { return records.at(index); }
  DfaInstantiatorState* last() const { return records.last(); }
  const QVector<DfaInstantiatorState*>& all() const { return records; }

  // Positions of the records in random order (mode 1), which a descent
  // through them draws afresh, in path order.
  const std::vector<int>& drawingRecords() const { return drawing; }

  // A new search for a path (one per call of the walker).
  void beginSearch() { ++searches; }
  // Keeps the first `count` records.
  void truncate(int count);
  void clear() { truncate(0); }
  // Appends a record reached from the last one (or the root, first).
  void append(DfaInstantiatorState* record);
  // The index of the record that stepping the last record along its current
  // successor would come back to, -1 when the step closes no cycle.
  int cycleAt() const;
  // `next`, just reached from the last record for the first time, joins its
  // walk; when its state is dead there it becomes a leaf at once.
  void place(DfaInstantiatorState& next);
  // The branch of the last record's current successor ended and gave no
  // sentence: at `leaf`, done (reached from the last record), or at no
  // record when the step led nowhere; `blocked` as it ended.
  void noteDone(const DfaInstantiatorState* leaf, bool blocked);

private:
  struct Key {
    uint64_t walk;
    const DfaNode* node;
    bool operator==(const Key& other) const { return walk == other.walk && node == other.node; }
  };
  // A slot of `onPath`: a state on the path and its position (-1: free).
  struct Slot {
    Key key;
    int position;
  };
  // The slot of `key` in `onPath`, or the free one where it would go.
  size_t xSlotOf(const Key& key) const;
  // The position of `key` on the path, -1 when it is not there.
  int xOnPath(const Key& key) const;
  // Makes `onPath` hold `count` states with few collisions.
  void xRoom(int count);
  // The position of the record whose step entered the walk that `next`,
  // reached from the last record, belongs to (-1: the rule's own walk).
  int xEntryOf(const DfaInstantiatorState& next) const;
  // The first record of the walk that `next`, reached from the last record,
  // belongs to; null when `next` begins a walk of its own.
  DfaInstantiatorState* xWalkStart(const DfaInstantiatorState& next) const;
  QVector<DfaInstantiatorState*> records;
  // Per record: the position of the record whose step entered its walk (-1
  // in the rule's own walk), and its slot in `onPath`.
  std::vector<int> entries;
  std::vector<size_t> placeOf;
  std::vector<int> drawing;
  // The states on the path by walk: an open-addressed table (linear probes)
  // of a power of two slots, at most half full. Records leave the path in
  // the reverse order they came, so a slot is simply freed: every state that
  // probed past it came later and has left already. No allocation per step.
  std::vector<Slot> onPath;
  // Walks are numbered as they are entered; the rule's own is 0.
  uint64_t walks = 0;
  // Searches are numbered from 1, never again from the start.
  uint64_t searches = 0;
};

}  // namespace Dialog
}  // namespace ZE
