#pragma once
// WordPathEnumerator: the fast road of example sentences for a DFA whose
// every transition is a plain word (words, numbers, punctuation). It yields
// the same sentences as a random-order DfaInstantiator on that DFA, each
// once, as UTF-8 bytes, without building output commands or walk records:
// sentence files of millions of lines spend their time writing, not walking.
//
// Contract (the DfaInstantiator's, for such automata):
// - Depth first in link order below the start state; a state's own sentence
//   comes after its longer paths; only states accepting a rule id of 0 or
//   more give a sentence; self-links and links back to a state already on
//   the path are not followed.
// - The start state's links are drawn at random (`WalkRandom`) among those
//   with sentences left, one draw per sentence.
// - A blank goes before every word once the text is not empty.
// - Memory: one stack of the path per start link; nothing grows with the
//   number of sentences. The DFA is not owned and must outlive the walk.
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
  // True when every transition reachable from the start is a plain word.
  static bool accepts(const DFA& dfa);

  explicit WordPathEnumerator(const DFA& dfa);

  // The next sentence; the bytes stay valid until the next call. False once
  // every sentence was given.
  bool next(const char*& data, int& size);

private:
  struct Frame {
    const DfaNode* node;
    int nextLink;
    int textBefore;  // length of the text before this state's word
  };
  // The walk below one link of the start state.
  struct Branch {
    QVector<Frame> stack;
    QByteArray text;
    bool popPending = false;
  };

  bool xNextInBranch(Branch& branch);
  bool xOnPath(const Branch& branch, const DfaNode* node) const;
  void xPush(Branch& branch, const DfaLink& link);
  const QByteArray& xWord(const DlgElement* element);
  static bool xAccepts(const DfaNode* node);

  const DfaNode* start = nullptr;
  QVector<Branch> branches;
  QVector<int> pending;  // branches with sentences left
  QHash<const DlgElement*, QByteArray> words;
  const QByteArray* current = nullptr;
};

}  // namespace Dialog
}  // namespace ZE
