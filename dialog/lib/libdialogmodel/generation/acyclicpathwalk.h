#pragma once
// AcyclicPathWalk: the sentences of a `WordPathTable` (an automaton without
// cycles once its concepts are copied in place), each path once, written
// straight into a `LineSink` as whole lines.
//
// Contract (the one of `WordPathEnumerator`, which picks this road):
// - Depth first in step order; a state gives its own sentence after its
//   longer paths, when it accepts and the text is not empty.
// - The sentences below each step of the start state form one branch,
//   walked in order. For every sentence one branch is drawn at random
//   (`WalkDraws`) among those with sentences left.
// - Each branch keeps its text behind the sink's head, so a line costs one
//   copy. Memory: per branch its path and its longest line, all in one block
//   sized from the table once; a walk that has given every sentence lets
//   go of it at once (on the thread that walked), keeping only its table.
#include <cstdint>
#include <memory>
#include <vector>

#include "generation/walkrandom.h"
#include "generation/wordpathtable.h"

namespace ZE {
namespace Dialog {

class LineSink;

class AcyclicPathWalk {
public:
  // `draws` gives the walk's randomness (not drawn from yet).
  AcyclicPathWalk(WordPathTable table, const WalkDraws& draws);

  // The next sentence (without head); the bytes stay valid until the next
  // call. False once every sentence was given.
  bool next(const char*& data, int& size);

  // Writes the next sentences as lines into `sink` until all are written,
  // `limit` lines were (a limit of 0 or less: all) or a write failed; returns
  // the lines written.
  int64_t writeLines(LineSink& sink, int limit);

  // Ends the walk: no sentence is given any more, and the room it walks in
  // (made by the first sentence, about as large as its table) is freed now,
  // on this thread; the table stays.
  void end() { xLetGo(); }

  // Seeds the walk's draws now (see `WalkDraws::seed`).
  void seedDraws() { draws.seed(); }
  // Bytes of the table the walk holds.
  size_t tableBytes() const;

private:
  struct Frame {
    int nextStep;
    int endStep;
    int textBefore;  // the line's length before this state's word
    int accepts;
  };
  // A branch's place in the block: this header (one cache line), its frames,
  // then its line (the head, then the text). The frame being walked lives in
  // the header, the frames below it in `frames()`.
  struct Branch {
    Frame current;
    int top;         // the depth of the current frame; -1 once the branch is done
    int size;        // of the line
    int lineOffset;  // from the header
    int firstStep;   // the start step it began with
    int textRoom;    // the most text bytes the branch can hold
    int depth;       // the most frames it can hold
    int unused[6];
    Frame* frames() { return reinterpret_cast<Frame*>(this + 1); }
    char* line() { return reinterpret_cast<char*>(this) + lineOffset; }
  };

  // Frees the room of the walk once every sentence was given.
  void xLetGo();
  // Lays the branches out behind `head` (their texts kept) and makes every
  // branch with sentences left pending again, in start-step order.
  void xLayOut(const char* head, int size);
  // Walks `branch` to its next sentence: the line's length, or -1 once the
  // branch has none left. With `kToDest`, the line is also copied to `dest`
  // (room for `maxLine` bytes), its bytes read from where they were not just
  // written.
  template <bool kToDest>
  static int xAdvance(Branch& branch, const WordPathTable::Step* steps, const char* words, int empty, char* dest);

  WordPathTable table;
  std::unique_ptr<char[]> block;
  std::vector<Branch*> branches;  // in start-step order
  std::vector<Branch*> pending;   // branches with sentences left
  std::vector<char> head;
  int headLength = 0;  // of `head`
  size_t maxLine = 0;  // the longest line of any branch, slack included
  bool exhausted = false;
  WalkDraws draws;
};

}  // namespace Dialog
}  // namespace ZE
