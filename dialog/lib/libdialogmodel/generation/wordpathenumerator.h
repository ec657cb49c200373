#pragma once
// WordPathEnumerator: the fast road of example sentences for a DFA whose
// every transition is a plain word (words, numbers, punctuation) or a concept
// whose own automaton is made of such transitions in turn. It yields the same
// sentences as a random-order DfaInstantiator on that DFA, each path once, as
// UTF-8 bytes, without building output commands or walk records: sentence
// files of millions of lines spend their time writing, not walking.
//
// Contract (the DfaInstantiator's, for such automata):
// - Depth first in link order; a state of the rule's automaton gives its own
//   sentence after its longer paths; only states accepting a rule id of 0 or
//   more give one. A concept edge walks the concept's automaton from its
//   start; at a final state of it, leaving the concept is tried first, then
//   its links; a path ends only in the rule's automaton.
// - Cycle guards: self-links are never followed, nor a link back to a state
//   already on the path within the same concept walk (or the rule's walk),
//   nor a concept already being walked on the path.
// - Order: the sentences below each link of the start state (and, for a
//   concept edge there, below each first step inside the concept, at any
//   depth) form one branch walked in order; one branch is drawn at random
//   (`WalkRandom`) among those with sentences left for every sentence.
// - A blank goes before every word once the text is not empty.
// - Memory: one stack of the path per branch; nothing grows with the number
//   of sentences. The DFAs are not owned and must outlive the walk.
#include <QByteArray>
#include <QHash>
#include <QVector>

#include "compiler/dfa.h"

namespace ZE {
namespace Dialog {

class DfaLink;
class DfaNode;
class DlgElement;

class WordPathEnumerator {
public:
  // True when every transition reachable from the start, through concepts
  // too, is a plain word or a concept.
  static bool accepts(const DFA& dfa);

  explicit WordPathEnumerator(const DFA& dfa);

  // The next sentence; the bytes stay valid until the next call. False once
  // every sentence was given.
  bool next(const char*& data, int& size);

private:
  static constexpr int kExit = -1;  // `nextLink` while leaving a concept is still to try

  struct Frame {
    const DfaNode* node;
    int nextLink;
    int endLink;
    int textBefore;      // length of the text before this state's word
    int entry;           // the frame that entered this frame's concept walk; -1 in the rule's
    const DfaLink* taken;  // the link last followed from here; null after leaving a concept
  };
  // The walk below one first step.
  struct Branch {
    QVector<Frame> stack;
    QByteArray text;
    bool popPending = false;
  };

  void xAddBranches(Branch& prefix);
  bool xNextInBranch(Branch& branch);
  // Follows option `option` (a link index or kExit) of the branch's last
  // frame; false when the cycle guards forbid it.
  bool xFollow(Branch& branch, int option);
  static bool xOnWalk(const Branch& branch, const DfaNode* node, int entry);
  static bool xInsideConcept(const Branch& branch, int entry, const DlgElement* concept);
  void xPushFrame(Branch& branch, const DfaNode* node, int entry, int textBefore);
  const QByteArray& xWord(const DlgElement* element);
  static bool xAccepts(const DfaNode* node);

  QVector<Branch> branches;
  QVector<int> pending;  // branches with sentences left
  QHash<const DlgElement*, QByteArray> words;
};

}  // namespace Dialog
}  // namespace ZE
