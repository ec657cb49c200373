#pragma once
// AcyclicPathWalk: the sentences of a `WordPathTable` (an automaton without
// cycles once its concepts are copied in place), each path once, written
// straight into a `LineSink` as whole lines.
//
// Contract (the one of `WordPathEnumerator`, which picks this road):
// - Depth first in link order; a state gives its own sentence after its
//   longer paths, when it accepts and the text is not empty.
// - The sentences below each first step (a link of the start state that is
//   not an entry into a concept; through such entries, each first step inside
//   the concept) form one branch, walked in order. For every sentence one
//   branch is drawn at random (`WalkDraws`) among those with sentences left.
// - Each branch keeps its text behind the sink's head, so a line costs one
//   copy. Memory: per branch its text and its path, bounded by the table.
#include <memory>
#include <vector>

#include "generation/walkrandom.h"
#include "generation/wordpathtable.h"

namespace ZE {
namespace Dialog {

class LineSink;

class AcyclicPathWalk {
public:
  explicit AcyclicPathWalk(WordPathTable table);

  // The next sentence (without head); the bytes stay valid until the next
  // call. False once every sentence was given.
  bool next(const char*& data, int& size);

  // Writes the next sentences as lines into `sink` until all are written or
  // `limit` lines were (a limit of 0 or less: all); returns the lines written.
  int writeLines(LineSink& sink, int limit);

private:
  struct Frame {
    int nextLink;
    int endLink;
    int textBefore;  // the line's length before this state's word
    int accepts;
  };
  struct Branch {
    std::unique_ptr<Frame[]> frames;
    std::unique_ptr<char[]> line;  // head, then the text
    int top = -1;                  // the last frame; -1 once the branch is done
    int size = 0;                  // of the line
    int textRoom = 0;              // the most text bytes the branch can hold
    bool popPending = false;
  };

  void xAddBranches();
  void xUseHead(const char* head, int size);
  // The branch holding the next sentence; null once all were given.
  Branch* xNext();
  bool xAdvance(Branch& branch);

  WordPathTable table;
  std::vector<Branch> branches;
  std::vector<int> pending;  // branches with sentences left
  std::vector<char> head;
  int headSize = 0;
  WalkDraws draws;
};

}  // namespace Dialog
}  // namespace ZE
