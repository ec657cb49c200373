/*
 * Enumerates every sentence of an automaton made only of plain words and concepts. `create` or the
 * constructor first asks `WordPathTable` for a flat table; when one is built, the walk is handed
 * to `AcyclicPathWalk`, given `draws`. Otherwise `xSetUpGuarded` copies the automata into the
 * `nodes`, `links` and `words` index tables, `xMarkCycles` marks the links that may close a cycle,
 * and `xAddBranches` splits the walk into branches at its first steps. `next` draws one pending
 * branch per sentence, and `xNextInBranch` advances that branch's depth-first stack through
 * `xFollow`, which applies the cycle and concept guards, and `xPushFrame`.
 */
#include "generation/wordpathenumerator.h"

#include <QHash>
#include <algorithm>
#include <typeinfo>

#include "compiler/dfanode.h"
#include "compiler/pointerindex.h"
#include "elements/dlgconcept.h"
#include "elements/dlgnumber.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgword.h"
#include "generation/acyclicpathwalk.h"
#include "generation/linesink.h"
#include "generation/walkrandom.h"
#include "generation/wordpathtable.h"

namespace ZE {
namespace Dialog {

namespace {

// Elements that always instantiate to their own text and do nothing else.
bool isPlainWord(const DlgElement* element) {
  // The type must match exactly, so a class derived from one of these three is not plain.
  if (!element) return false;
  const std::type_info& type = typeid(*element);
  return type == typeid(DlgWord) || type == typeid(DlgNumber) || type == typeid(DlgPunctuation);
}

// A concept defined in topics (a dynamic one may have no content and block).
const DlgConcept* asConcept(const DlgElement* element) {
  // Only the exact type `DlgConcept` counts; a derived concept type gives null here.
  if (!element || typeid(*element) != typeid(DlgConcept)) return nullptr;
  return static_cast<const DlgConcept*>(element);
}

}  // namespace

// Depth first over a worklist; the two tags keep a state and a concept apart in the one
// `PointerIndex`. A link with no target, or any element that is neither plain nor a concept, fails
// at once.
bool WordPathEnumerator::accepts(const DFA& dfa) {
  if (!dfa.start) return false;
  // States and concepts in one table (asked for every rule's automaton).
  enum : int { kState, kConcept };
  PointerIndex seen;
  bool added = false;
  std::vector<const DfaNode*> todo{dfa.start};
  // The start is marked before the loop, so a link back to it does not push it twice.
  seen.add(dfa.start, kState, added);
  const auto reach = [&](const DfaNode* node) {
    if (!node) return;
    seen.add(node, kState, added);
    // `added` is set only on the first sighting, so each state is expanded once.
    if (added) todo.push_back(node);
  };
  while (!todo.empty()) {
    const DfaNode* node = todo.back();
    todo.pop_back();
    for (const DfaLink& link : node->getLinks()) {
      if (link.target == node) continue;  // never followed
      if (!link.target) return false;
      if (const DlgConcept* concept = asConcept(link.edge.element)) {
        seen.add(concept, kConcept, added);
        // A concept's automaton is entered once, however many edges use it; `reach` ignores a null
        // start.
        if (added) reach(concept->getDfaLink().start);
      } else if (!isPlainWord(link.edge.element)) {
        return false;
      }
      reach(link.target);
    }
  }
  return true;
}

// `kNotPlain` gives null. `kBuiltUnchecked` and `kUnchecked` mean the copy skipped part of the
// automaton, so `accepts` checks all of it. `kBuilt` and `kNeedsGuards` already saw every link.
std::unique_ptr<WordPathEnumerator> WordPathEnumerator::create(const DFA& dfa) {
  if (!dfa.start) return nullptr;
  std::unique_ptr<WordPathEnumerator> walk(new WordPathEnumerator());
  // Started before the table is handed over, so the acyclic walk draws from the clock seed as
  // well.
  walk->draws.startFromClock();
  WordPathTable table;
  const WordPathTable::Outcome outcome = table.build(dfa);
  if (outcome == WordPathTable::kNotPlain) return nullptr;
  if ((outcome == WordPathTable::kBuiltUnchecked || outcome == WordPathTable::kUnchecked) && !accepts(dfa))
    return nullptr;
  if (outcome == WordPathTable::kBuilt || outcome == WordPathTable::kBuiltUnchecked)
    walk->acyclic.reset(new AcyclicPathWalk(std::move(table), walk->draws));
  else
    walk->xSetUpGuarded(dfa);
  return walk;
}

// No check is made here. A DFA without a start leaves no branches and no table, so `next` returns
// false at once.
WordPathEnumerator::WordPathEnumerator(const DFA& dfa) {
  draws.startFromClock();
  if (!dfa.start) return;
  WordPathTable table;
  const WordPathTable::Outcome outcome = table.build(dfa);
  if (outcome == WordPathTable::kBuilt || outcome == WordPathTable::kBuiltUnchecked) {
    acyclic.reset(new AcyclicPathWalk(std::move(table), draws));
    return;
  }
  xSetUpGuarded(dfa);
}

// States are numbered breadth first, with `order` serving as both queue and index, and the start
// is 0. A concept's states get one number that every edge into that concept shares. Word bytes are
// stored once per element.
void WordPathEnumerator::xSetUpGuarded(const DFA& dfa) {
  QHash<const DfaNode*, int> nodeIndex;
  QHash<const DlgElement*, int> wordIndex;
  std::vector<const DfaNode*> order;
  // A concept without an automaton maps to -1, which `xPushFrame` turns into a dead end.
  const auto indexOf = [&](const DfaNode* node) {
    if (!node) return -1;
    auto it = nodeIndex.find(node);
    if (it != nodeIndex.end()) return *it;
    const int index = static_cast<int>(order.size());
    nodeIndex.insert(node, index);
    order.push_back(node);
    return index;
  };
  indexOf(dfa.start);
  for (size_t i = 0; i < order.size(); ++i) {
    const DfaNode* node = order[i];
    // A node's links occupy the contiguous range [firstLink, endLink) of `links`.
    Node flat{static_cast<int>(links.size()), 0, false, node->isFinal()};
    for (int ruleId : node->getRuleIds())
      if (ruleId >= 0) flat.accepts = true;
    for (const DfaLink& link : node->getLinks()) {
      if (link.target == node) continue;  // self-links are never followed
      Link step{indexOf(link.target), -1, -1, link.edge.element, true};
      if (const DlgConcept* concept = asConcept(link.edge.element)) {
        step.concept = indexOf(concept->getDfaLink().start);
      } else {
        auto word = wordIndex.find(link.edge.element);
        if (word == wordIndex.end()) {
          const QByteArray& bytes = WordPathTable::sentenceText(*link.edge.element);
          words.push_back(Word{static_cast<int>(wordBytes.size()), bytes.size()});
          wordBytes.append(bytes.constData(), static_cast<size_t>(bytes.size()));
          word = wordIndex.insert(link.edge.element, static_cast<int>(words.size()) - 1);
        }
        step.word = *word;
      }
      links.push_back(step);
    }
    flat.endLink = static_cast<int>(links.size());
    nodes.push_back(flat);
  }
  // This needs every link in place, since components span the whole table.
  xMarkCycles();
  Branch root;
  // The root frame is node 0 in the rule's walk (entry -1) with empty text, so it can never exit.
  xPushFrame(root, 0, -1, 0);
  xAddBranches(root);
  // Every branch starts with sentences left; `branches` is not resized after this, so its indices
  // stay valid.
  for (int i = 0; i < static_cast<int>(branches.size()); ++i) pending.push_back(i);
}

void WordPathEnumerator::xMarkCycles() {
  // Strongly connected components (Tarjan, without recursion): a walk's
  // frames form a path of one automaton, so a target already on it reaches
  // the source, which puts both in one component.
  const int count = static_cast<int>(nodes.size());
  // `order` is the visit number (-1 while unvisited), and `low` is the smallest visit number
  // reachable through the stack.
  std::vector<int> order(static_cast<size_t>(count), -1), low(static_cast<size_t>(count), 0),
      component(static_cast<size_t>(count), -1);
  std::vector<char> onStack(static_cast<size_t>(count), 0);
  std::vector<int> stack;
  struct Call {
    int node;
    int link;
  };
  std::vector<Call> calls;
  int counter = 0;
  int components = 0;
  const auto enter = [&](int node) {
    order[static_cast<size_t>(node)] = low[static_cast<size_t>(node)] = counter++;
    stack.push_back(node);
    onStack[static_cast<size_t>(node)] = 1;
    calls.push_back(Call{node, nodes[static_cast<size_t>(node)].firstLink});
  };
  for (int root = 0; root < count; ++root) {
    if (order[static_cast<size_t>(root)] >= 0) continue;
    enter(root);
    while (!calls.empty()) {
      Call& call = calls.back();
      const int node = call.node;
      if (call.link < nodes[static_cast<size_t>(node)].endLink) {
        const int target = links[static_cast<size_t>(call.link++)].target;
        // This is a link whose target is not a known node.
        if (target < 0) continue;
        if (order[static_cast<size_t>(target)] < 0)
          enter(target);  // `call` is not used after
        else if (onStack[static_cast<size_t>(target)])
          low[static_cast<size_t>(node)] = std::min(low[static_cast<size_t>(node)], order[static_cast<size_t>(target)]);
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) {
        const size_t caller = static_cast<size_t>(calls.back().node);
        // When a callee returns, its `low` is passed on to its caller.
        low[caller] = std::min(low[caller], low[static_cast<size_t>(node)]);
      }
      // A node whose `low` equals its own number roots a component, which is popped off `stack`
      // down to that node.
      if (low[static_cast<size_t>(node)] != order[static_cast<size_t>(node)]) continue;
      int member;
      do {
        member = stack.back();
        stack.pop_back();
        onStack[static_cast<size_t>(member)] = 0;
        component[static_cast<size_t>(member)] = components;
      } while (member != node);
      ++components;
    }
  }
  for (int node = 0; node < count; ++node) {
    const Node& flat = nodes[static_cast<size_t>(node)];
    for (int at = flat.firstLink; at < flat.endLink; ++at) {
      Link& link = links[static_cast<size_t>(at)];
      // A concept edge counts only its target, the state after the concept, so re-entering a
      // concept is caught by `xInsideConcept` and not by this flag. Example: with A→B and B→A,
      // both links are marked; a link A→C, where C never leads back, is not.
      link.mayCloseCycle =
          link.target >= 0 && component[static_cast<size_t>(link.target)] == component[static_cast<size_t>(node)];
    }
  }
}

void WordPathEnumerator::xAddBranches(Branch& prefix) {
  // The walker draws afresh at the start state and at the start of a concept
  // entered from there: each of those first steps is a branch of its own.
  const Frame last = prefix.stack.back();
  std::vector<int> options;
  // `kExit` appears only on a concept frame at a final state.
  if (last.nextLink == kExit) options.push_back(kExit);
  // A dead-end concept frame (node -1) has no options, so the prefix yields no branch.
  if (last.node >= 0)
    for (int link = nodes[static_cast<size_t>(last.node)].firstLink; link < last.endLink; ++link)
      options.push_back(link);
  for (int option : options) {
    Branch branch = prefix;
    Frame& frame = branch.stack.back();
    // The frame is narrowed to this one option (nextLink == endLink), so when the branch returns
    // here it tries nothing else. For `kExit`, the empty range [0, 0) does the same.
    frame.nextLink = option == kExit ? 0 : option + 1;
    frame.endLink = frame.nextLink;
    // An option the guards refuse gives no branch.
    if (!xFollow(branch, option)) continue;
    // Only a concept entry pushes a frame whose entry is the frame just below it, so the split
    // goes on inside the concept. Example: start links w and c, where concept c starts with links
    // x and y, give the branches w, c·x and c·y.
    const bool intoConcept = branch.stack.back().entry == static_cast<int>(branch.stack.size()) - 2;
    if (intoConcept)
      xAddBranches(branch);
    else
      branches.push_back(std::move(branch));
  }
}

WordPathEnumerator::~WordPathEnumerator() = default;

bool WordPathEnumerator::detach() {
  if (!acyclic) return false;
  acyclic->seedDraws();
  return true;
}

size_t WordPathEnumerator::tableBytes() const { return acyclic ? acyclic->tableBytes() : 0; }

void WordPathEnumerator::end() {
  if (acyclic) acyclic->end();
}

int64_t WordPathEnumerator::writeLines(LineSink& sink, int limit) {
  if (acyclic) return acyclic->writeLines(sink, limit);
  return writeLinesOneByOne(*this, sink, limit);
}

// One draw per call picks a pending branch. An exhausted branch is dropped and another draw
// follows in the same call.
bool WordPathEnumerator::next(const char*& data, int& size) {
  if (acyclic) return acyclic->next(data, size);
  while (!pending.empty()) {
    const int drawn = draws.draw(static_cast<int>(pending.size()));
    Branch& branch = branches[static_cast<size_t>(pending[static_cast<size_t>(drawn)])];
    if (xNextInBranch(branch)) {
      // The bytes are the branch's own buffer; they are cut back only when that branch is next
      // advanced.
      data = branch.text.bytes.data();
      size = branch.text.size;
      return true;
    }
    // Exhausted: drop it without disturbing the order of the others' draws.
    pending[static_cast<size_t>(drawn)] = pending.back();
    pending.pop_back();
    // The branch's stack and buffer are freed, but its slot stays, so the indices in `pending`
    // remain valid.
    branch = Branch();
  }
  return false;
}

bool WordPathEnumerator::xNextInBranch(Branch& branch) {
  // The frame that gave the last sentence is popped only now, so the returned text stayed whole
  // until this call.
  if (branch.popPending) {
    branch.text.size = branch.stack.back().textBefore;
    branch.stack.pop_back();
    branch.popPending = false;
  }
  while (!branch.stack.empty()) {
    bool pushed = false;
    for (;;) {
      Frame& frame = branch.stack.back();
      int option;
      if (frame.nextLink == kExit) {
        option = kExit;
        // Leaving the concept is tried first, then the state's links from the first.
        frame.nextLink = nodes[static_cast<size_t>(frame.node)].firstLink;
      } else if (frame.nextLink < frame.endLink) {
        option = frame.nextLink++;
      } else {
        break;
      }
      // Following may reallocate the stack: `frame` is not used after.
      if (xFollow(branch, option)) {
        pushed = true;
        break;
      }
    }
    // The new top frame is explored before this one's remaining links, which makes the walk depth
    // first.
    if (pushed) continue;
    // Every longer path is done: the state's own sentence, then up. Paths
    // end only in the rule's own automaton.
    const Frame& done = branch.stack.back();
    // Concept frames never give a sentence, and neither does an empty text, such as an accepting
    // start with nothing before it.
    if (done.entry < 0 && done.node >= 0 && nodes[static_cast<size_t>(done.node)].accepts && branch.text.size > 0) {
      branch.popPending = true;
      return true;
    }
    // Cutting back to `textBefore` removes the blank and the word that led to this state.
    branch.text.size = done.textBefore;
    branch.stack.pop_back();
  }
  return false;
}

bool WordPathEnumerator::xFollow(Branch& branch, int option) {
  const size_t top = branch.stack.size() - 1;
  // One field read, not the whole frame: it was just written field by field.
  const int fromEntry = branch.stack[top].entry;
  const int before = branch.text.size;
  if (option == kExit) {
    // Leaving the concept: the walk goes on after the concept edge, in the
    // walk that took it.
    const Frame& enteredFrom = branch.stack[static_cast<size_t>(fromEntry)];
    const Link& taken = links[static_cast<size_t>(enteredFrom.takenLink)];
    const int target = taken.target;
    const int outer = enteredFrom.entry;
    // The target lies in the walk that took the concept edge, so the guard looks with that walk's
    // entry.
    if (taken.mayCloseCycle && xOnWalk(branch, target, outer)) return false;
    branch.stack[top].takenLink = -1;
    xPushFrame(branch, target, outer, before);
    return true;
  }
  const Link& link = links[static_cast<size_t>(option)];
  if (link.mayCloseCycle && xOnWalk(branch, link.target, fromEntry)) return false;
  if (link.word < 0) {
    // A concept already entered on the chain of entering frames is refused.
    if (xInsideConcept(branch, fromEntry, link.element)) return false;
    branch.stack[top].takenLink = option;
    // The new frame's entry is this frame, whose `takenLink` names the concept edge; leaving the
    // concept later reads that link's target.
    xPushFrame(branch, link.concept, static_cast<int>(top), before);
    return true;
  }
  branch.stack[top].takenLink = option;
  // Joined as the walker renders text commands: a blank before every word
  // once the text is not empty.
  if (branch.text.size > 0) branch.text.append(" ", 1);
  const Word& word = words[static_cast<size_t>(link.word)];
  branch.text.append(wordBytes.data() + word.offset, word.size);
  // `before` is stored as the new frame's `textBefore`, so popping that frame removes this word
  // and its blank.
  xPushFrame(branch, link.target, fromEntry, before);
  return true;
}

bool WordPathEnumerator::xOnWalk(const Branch& branch, int node, int entry) {
  // The frames of one walk are exactly those entered from the same frame.
  for (const Frame& frame : branch.stack)
    if (frame.node == node && frame.entry == entry) return true;
  return false;
}

bool WordPathEnumerator::xInsideConcept(const Branch& branch, int entry, const DlgElement* concept) const {
  // The chain of entries is followed outward; each entering frame's `takenLink` is the concept
  // edge it took.
  for (int at = entry; at >= 0; at = branch.stack[static_cast<size_t>(at)].entry)
    if (links[static_cast<size_t>(branch.stack[static_cast<size_t>(at)].takenLink)].element == concept) return true;
  return false;
}

void WordPathEnumerator::xPushFrame(Branch& branch, int node, int entry, int textBefore) {
  if (node < 0) {
    // A concept without automaton: a dead end.
    branch.stack.emplace_back(node, 0, 0, textBefore, entry);
    return;
  }
  const Node& flat = nodes[static_cast<size_t>(node)];
  // Leaving is possible only inside a concept walk, at a final state of the concept's automaton.
  const bool canExit = entry >= 0 && flat.final;
  branch.stack.emplace_back(node, canExit ? kExit : flat.firstLink, flat.endLink, textBefore, entry);
}

}  // namespace Dialog
}  // namespace ZE
