#pragma once
// WordPathTable: a rule's automaton of plain words and concepts flattened
// into index tables, with every concept walk copied in place, for a walk
// that needs no cycle guards.
//
// Contract:
// - `build` copies the automaton reachable from the start; a concept edge
//   becomes an empty link to the start of a copy of the concept's automaton,
//   and every final state of that copy gets, first among its links, an empty
//   link back to the edge's target (leaving the concept is tried first, as
//   the walker does). One copy serves every edge of a concept towards the
//   same target.
// - The walker's guards are decided here once: self-links are dropped, and
//   so are edges to a concept without automaton or to a concept already
//   being walked around the copy. Node 0 is the rule's start.
// - `build` fails (the caller then walks with guards) when the copies hold a
//   cycle (a walk could come back to a state) or would pass a size limit.
// - Only states of the rule's own automaton accepting a rule id of 0 or more
//   accept. Word links carry their UTF-8 bytes; `words` has `kPadding` spare
//   bytes after the last word, so short words may be copied by fixed blocks.
// - `longestText[n]` / `longestDepth[n]`: the most bytes a path from n adds
//   (a blank before every word counted) and the most states on such a path.
#include <string>
#include <vector>

#include "compiler/dfa.h"

namespace ZE {
namespace Dialog {

class WordPathTable {
public:
  static constexpr int kPadding = 32;

  struct Node {
    int firstLink;
    int endLink;
    int accepts;  // 1 when a path may end here with a sentence
  };
  struct Link {
    int target;
    int word;      // offset of the word's bytes in `words`
    int size;      // the word's byte count; 0 for the empty links
    int isWord;    // 1 for a word (a blank goes before it once the text is not empty)
    int entersConcept;  // 1 for the empty link into a concept copy
  };

  // False when the automaton needs the guarded walk (see above).
  bool build(const DFA& dfa);

  std::vector<Node> nodes;
  std::vector<Link> links;
  std::string words;
  std::vector<int> longestText;
  std::vector<int> longestDepth;

private:
  bool xMeasure();
};

}  // namespace Dialog
}  // namespace ZE
