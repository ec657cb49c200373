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
//   depth; on the flat road below, each first word, a concept left at once
//   included) form one branch walked in order; one branch is drawn at random
//   (`WalkDraws`, seeded as `WalkRandom`) among those with sentences left
//   for every sentence.
// - Each word writes what its element instantiates to (a punctuation mark
//   its own text, as the walker renders it), with a blank before it once the
//   text is not empty.
// - Memory: one stack of the path per branch; nothing grows with the number
//   of sentences. The DFAs are not owned and must outlive the walk.
// - Roads: when the automaton, its concepts copied in place, has no cycle
//   (`WordPathTable`), `AcyclicPathWalk` walks it with no guard to check and
//   writes lines straight into a `LineSink`; otherwise the walk below keeps
//   the guards on the path.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/dfa.h"
#include "generation/walkrandom.h"

namespace ZE {
namespace Dialog {

class AcyclicPathWalk;
class DfaLink;
class DfaNode;
class DlgElement;
class LineSink;

class WordPathEnumerator {
public:
  // True when every transition reachable from the start, through concepts
  // too, is a plain word or a concept.
  static bool accepts(const DFA& dfa);

  // The enumerator of `dfa` when `accepts(dfa)`, else null: the same walk as
  // the constructor's, with the check made while the flat table is copied
  // (one pass over the automata instead of two).
  static std::unique_ptr<WordPathEnumerator> create(const DFA& dfa);

  // Requires `accepts(dfa)`.
  explicit WordPathEnumerator(const DFA& dfa);
  ~WordPathEnumerator();

  // The next sentence; the bytes stay valid until the next call. False once
  // every sentence was given.
  bool next(const char*& data, int& size);

  // Writes the next sentences as lines into `sink` until all are written,
  // `limit` lines were (a limit of 0 or less: all) or a write failed; returns
  // the lines written.
  int64_t writeLines(LineSink& sink, int limit);

  // True when the walk needs no cycle guards (the faster road).
  bool isAcyclic() const { return acyclic != nullptr; }

  // True on the flat road: the walk then reads nothing but its own table, so
  // it may go on later and on another thread, whatever becomes of the
  // automata. Its draws are then seeded here, as its first draw would seed
  // them, so the walk no longer touches the C library's generator (which
  // the general walker reseeds and draws from).
  bool detach();
  // Bytes of the table a detached walk holds.
  size_t tableBytes() const;
  // Ends a walk on the flat road: it gives no more sentences, and the room
  // it walks in is freed now, on this thread (the table stays); a walk of
  // the guarded road is left as it is.
  void end();

private:
  // The automata are copied once into flat tables of indices: the walk then
  // touches no node, element or hash per step.
  struct Node {
    int firstLink;
    int endLink;
    bool accepts;  // a rule id of 0 or more
    bool final;
  };
  struct Link {
    int target;
    int word;     // index in `words`; -1 for a concept edge
    int concept;  // start node of the concept's automaton (-1 without one); for concept edges
    const DlgElement* element;
    // False when the target cannot reach the source: then it cannot be on
    // the walk already and the cycle guard need not look.
    bool mayCloseCycle;
  };
  struct Word {
    int offset;
    int size;
  };
  struct Frame {
    // Built in place, field by field: a frame assembled aside and copied in
    // whole costs a stalled load on every step.
    Frame(int node, int nextLink, int endLink, int textBefore, int entry)
        : node(node), nextLink(nextLink), endLink(endLink), textBefore(textBefore), entry(entry) {}
    int node;
    int nextLink;          // kExit while leaving a concept is still to try
    int endLink;
    int textBefore;        // length of the text before this state's word
    int entry;             // the frame that entered this frame's concept walk; -1 in the rule's
    int takenLink = -1;    // the link last followed from here; -1 after leaving a concept
  };
  // The sentence being built: grows by whole words, shrinks by truncation.
  struct Text {
    std::vector<char> bytes;
    int size = 0;
    void append(const char* data, int count) {
      if (size + count > static_cast<int>(bytes.size())) bytes.resize(static_cast<size_t>(2 * (size + count) + 64));
      std::memcpy(bytes.data() + size, data, static_cast<size_t>(count));
      size += count;
    }
  };
  // The walk below one first step.
  struct Branch {
    std::vector<Frame> stack;
    Text text;
    bool popPending = false;
  };
  static constexpr int kExit = -1;

  WordPathEnumerator() = default;
  // Sets up the guarded walk (the table was refused).
  void xSetUpGuarded(const DFA& dfa);
  void xMarkCycles();
  void xAddBranches(Branch& prefix);
  bool xNextInBranch(Branch& branch);
  // Follows option `option` (a link index or kExit) of the branch's last
  // frame; false when the cycle guards forbid it.
  bool xFollow(Branch& branch, int option);
  static bool xOnWalk(const Branch& branch, int node, int entry);
  bool xInsideConcept(const Branch& branch, int entry, const DlgElement* concept) const;
  void xPushFrame(Branch& branch, int node, int entry, int textBefore);

  std::vector<Node> nodes;
  std::vector<Link> links;
  std::string wordBytes;
  std::vector<Word> words;
  std::vector<Branch> branches;
  std::vector<int> pending;  // branches with sentences left
  WalkDraws draws;
  std::unique_ptr<AcyclicPathWalk> acyclic;
};

}  // namespace Dialog
}  // namespace ZE
