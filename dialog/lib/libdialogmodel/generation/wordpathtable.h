#pragma once
// WordPathTable: a rule's automaton of plain words and concepts flattened
// into one table of steps, every concept walk copied in place, for a walk
// that needs no cycle guards and never steps without a word.
//
// Contract:
// - `build` copies the automaton reachable from the start. A concept edge
//   stands for the concept's automaton walked from its start; at every final
//   state of it, leaving the concept (going on at the edge's target) comes
//   first, then its own links, as the walker does. One copy serves every edge
//   of a concept towards the same target.
// - The walker's guards are decided here once: self-links are dropped, and
//   so are edges to a concept without automaton or to a concept already
//   being walked around the copy.
// - The steps of a state list, in walk order, its word links and, in place
//   of each way through a concept entry or exit, the steps of the state
//   reached that way followed by a mark when that state ends a sentence. A
//   step carries what the walk needs of its target (its step range and
//   whether a path may end there), so the walk reads one table.
// - Only states of the rule's own automaton accepting a rule id of 0 or more
//   accept; a mark's target accepts and has no steps.
// - `build` answers `kNotPlain` when a transition it meets is neither a plain
//   word nor a concept (or leads nowhere): no road of plain words takes the
//   automaton. Otherwise it fails (the caller then walks with guards) when
//   the copies hold a cycle (a walk could come back to a state), or a
//   sentence could pass 16 MiB (`kNeedsGuards`), or the table would pass a
//   size limit, or a word has more than 65535 bytes (`kUnchecked`: copying
//   stopped early). Transitions behind a dropped concept edge are never
//   met: a table built or refused with such an edge answers `kBuiltUnchecked`
//   or `kUnchecked`, the caller then asks `WordPathEnumerator::accepts`
//   whether every transition reachable is plain.
// - A word step writes what its element instantiates to (`sentenceText`), as
//   the general walker renders it: punctuation marks included.
// - `words` holds the words' UTF-8 bytes and `kPadding` spare bytes after
//   the last one, so short words may be copied by fixed blocks.
// - The work tables of a build (the copies, their indexes, the measures) are
//   kept per thread and reused by the thread's next build, so a run over
//   many rules allocates them once; a build that needed large ones gives
//   them back. A table allocates only its own arrays, each once.
#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/dfa.h"

namespace ZE {
namespace Dialog {

class DlgElement;

class WordPathTable {
public:
  static constexpr int kPadding = 32;

  // The text a plain word (word, number, punctuation mark: all words) puts
  // into a sentence, in UTF-8: its own name, which is what it instantiates
  // to. Not its word text, which is empty for a mark that is not spoken.
  static const QByteArray& sentenceText(const DlgElement& word);

  struct Step {
    int firstStep;  // the target's steps
    int endStep;
    int word;       // offset of the word's bytes in `words`
    uint16_t size;  // the word's byte count; 0 for a mark
    uint8_t isWord; // 1 for a word (a blank goes before it once the text is not empty)
    uint8_t accepts;
  };

  enum Outcome { kBuilt, kBuiltUnchecked, kNeedsGuards, kUnchecked, kNotPlain };
  // `kBuilt` when the table is ready (see above for the others).
  Outcome build(const DFA& dfa);

  std::vector<Step> steps;
  int startFirst = 0;  // the start state's steps
  int startEnd = 0;
  // Per step: the most text bytes the step and the longest path after it add
  // (a blank before every word counted), and the most states on that path
  // the target included.
  std::vector<int> textAfter;
  std::vector<int> depthAfter;
  std::string words;

private:
  struct Scratch;

  Outcome xBuild(const DFA& dfa, Scratch& scratch);
  Outcome xCopy(const DFA& dfa, Scratch& scratch);
  bool xMeasure(Scratch& scratch);
  bool xFlatten(Scratch& scratch);
};

}  // namespace Dialog
}  // namespace ZE
