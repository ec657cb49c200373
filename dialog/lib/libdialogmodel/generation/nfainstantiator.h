#pragma once
// NfaInstantiator: walks one NFA (rule output, function argument, function
// body) that it does not own and turns it into output commands or text.
//
// Contract:
// - Each `instantiate` is one walk from the start to an end, one alternative
//   per branch; successive walks rotate the alternatives where the previous
//   walk left them: in order ("seq", the default), shuffled ("rand", every
//   alternative once per cycle) or always the first that can be produced
//   ("first"), as property elements set for the states after them.
// - A walk never follows a loop-back edge (a repetition is produced once);
//   an element instantiating to type 19 cuts its branch and the walk tries
//   the others.
// - An element is instantiated once per attempt of a path position (its
//   bindings, enumerations and calls happen once); an attempt abandoned on
//   the way takes back its assignment's binding, so a failed walk binds
//   nothing. An exception out of an element ends the walk the same way (the
//   states on the path keep their places, so the next walk tries them
//   again) and passes on. Listing paths (`enumerateNext`) runs no element.
// - Concepts with an automaton of their own are walked through and the walk
//   resumes after them.
// - Copies hold the same automaton pointer and a copy of the walk state.
// - `deleteNfa` is the only operation that frees the automaton; afterwards
//   the walker has none.
// - Two distinct walkers are never equal.
#include <QList>
#include <QString>
#include <string>

#include "elements/outputcommand.h"
#include "generation/nfainstantiatorstate.h"

namespace ZE {
namespace Dialog {

class DlgElement;
class NFA;

class NfaInstantiator {
public:
  // Without an automaton: produces nothing.
  NfaInstantiator();
  // Placed at the start of `nfa`.
  explicit NfaInstantiator(NFA* nfa);
  NfaInstantiator(const NfaInstantiator&) = default;
  NfaInstantiator& operator=(const NfaInstantiator&) = default;
  virtual ~NfaInstantiator();

  // Stores `nfa` (the previous one is not freed) and resets.
  void setNfa(NFA* nfa);
  NFA* getNfa() const { return nfa; }
  // A fresh walk state on the start node; nothing without an automaton or
  // without a start node.
  void reset();
  // Frees the automaton's nodes and the automaton, and forgets it.
  void deleteNfa();
  // `NFA::toString` of the automaton; "" without one.
  std::string toString() const;

  // One walk; appends the commands of the elements on it (type 0 left out)
  // and, when `markScope` and something was produced, a type-42 "scope"
  // command. On failure `out` is emptied and false returned.
  bool instantiate(QList<OutputCommand>& out, bool markScope);
  // One walk rendered as text (type-1 texts joined by blanks; with
  // `renderAnimatedSpeech`, type-62 as "a(b)"; " ' ", " - ", " : " glued),
  // appended to `text`.
  void generateSentence(QString& text, bool renderAnimatedSpeech);
  // Appends the elements of the current path and steps to the next one;
  // false once every path was listed. Stops at loop-back edges; every path
  // of the automaton's shape is listed, whatever its elements would produce.
  bool enumerateNext(QList<DlgElement*>& path);

  bool operator==(const NfaInstantiator& other) const { return this == &other; }

  template <class Archive>
  friend void serialize(Archive& ar, NfaInstantiator& walker, const unsigned int version);

private:
  bool xTraverse(QList<NfaInstantiatorState*>& path);
  void xCollectOutputs(const QList<NfaInstantiatorState*>& path, QList<OutputCommand>& out);

  NFA* nfa = nullptr;
  NfaInstantiatorState root;
};

}  // namespace Dialog
}  // namespace ZE
