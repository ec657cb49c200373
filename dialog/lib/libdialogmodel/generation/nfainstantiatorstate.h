#pragma once
// NfaInstantiatorState: one node of the NFA walker's state tree.
//
// One record per automaton node reached along an explored branch; it keeps
// the child record of every successor once expanded (held by value and
// implicitly shared, so a copied tree is shared until either copy walks), the
// index of its current successor, and the walk order (`mode`, a property
// kind: 0 "first", 1 "rand", 2 "seq"). Entering a concept's automaton pushes
// the continuation node on `returnStack`; a terminal node with a non-empty
// stack leads back to it. Nodes and elements are not owned.
#include <QList>
#include <QVector>

#include "elements/outputcommand.h"

namespace ZE {
namespace Dialog {

class NfaNode;

class NfaInstantiatorState {
public:
  // No node, mode 2, empty stack.
  NfaInstantiatorState();
  NfaInstantiatorState(NfaNode* node, int mode, const QVector<NfaNode*>& returnStack);
  NfaInstantiatorState(const NfaInstantiatorState&) = default;
  NfaInstantiatorState& operator=(const NfaInstantiatorState&) = default;
  virtual ~NfaInstantiatorState();

  // A new attempt of the walk at this state: the node's element, when the
  // state's successors leave a way on, is instantiated once into `command`
  // (its only instantiation until the attempt ends). Answers `isUsable`.
  bool enter();
  // Whether the walk can go on from here, from what `enter` produced; runs no
  // element. A loop-back node is never usable.
  bool isUsable() const;
  // Whether a way on is left, whatever the element would produce (the test
  // of path listings, which run no element).
  bool hasWayOn() const;
  // Ends an attempt that gave no output: takes back what entering bound (an
  // assignment's binding) and forgets the command.
  void abandon();
  // Builds the child records once.
  void expand();
  // The child at `index` (expanded first), or null.
  NfaInstantiatorState* currentChild();
  // The record for one successor (entering a concept's automaton when the
  // node's element is a concept that has one).
  NfaInstantiatorState makeChild(NfaNode* successor) const;
  // The mode handed to the children: a property element's kind, else 2.
  int childMode() const;
  // Moves to the next successor after a walk (see the walker).
  void advance(bool pathCompleted);
  // Back to the first successor (a new shuffle in mode 1).
  void restart();
  // In mode 1 only: a uniform reordering of the children.
  void shuffleSuccessors();
  // Clears `exhausted` here and in every built child.
  void clearExhausted();
  bool isLeaf() const { return successors.isEmpty(); }
  // `index` + 1, without wrapping.
  void stepIndex() { ++index; }

  OutputCommand command;
  // The element ran for the current attempt (`command` is its output).
  bool produced = false;
  NfaNode* node = nullptr;
  bool backtrack = false;
  bool exhausted = false;
  bool expanded = false;
  int index = 0;
  QList<NfaInstantiatorState> successors;
  int mode = 2;
  QVector<NfaNode*> returnStack;
};

}  // namespace Dialog
}  // namespace ZE
