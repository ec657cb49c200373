#include "generation/wordpathtable.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>

#include "compiler/dfanode.h"
#include "compiler/pointerindex.h"
#include "elements/dlgconcept.h"
#include "elements/dlgnumber.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgword.h"
#include "xu/threadslot.h"

namespace ZE {
namespace Dialog {

namespace {

// Past this many states and links together the copies cost more memory than
// the guarded walk saves time.
constexpr size_t kMaxEntries = size_t{1} << 20;
// Sentences longer than this (bytes) are left to the guarded walk, whose
// buffers grow as needed: the flat walk sizes its lines up front.
constexpr int kMaxText = 1 << 24;
// Work tables kept for the next build hold at most this many states and
// links together (a few hundred kilobytes).
constexpr size_t kKeptEntries = size_t{1} << 14;

// One walk of an automaton: the rule's own, or a concept's entered towards
// `continuation` from inside walk `parent`.
struct Copy {
  const DlgConcept* concept;
  int parent;
  int continuation;
};

struct Visit {
  int node;
  int link;
};

// A step being laid out: a word step names its target state for now, a mark
// names none.
struct Item {
  int target;
  int link;
};

}  // namespace

// Everything a build works in besides the table it fills. Each build empties
// what it uses first, so nothing of one build is read by the next.
struct WordPathTable::Scratch {
  // The automaton with its concept copies, entries and exits as empty links.
  struct Node {
    int firstLink;
    int endLink;
    bool accepts;
  };
  struct Link {
    int target;
    int word;
    int size;
    bool isWord;
  };

  std::vector<Node> nodes;
  std::vector<Link> links;
  bool droppedConceptEdge = false;  // by the last `xCopy`
  // xCopy
  std::vector<Copy> copies;
  PointerIndex copyOf;  // (concept, continuation) -> its copy, less one
  PointerIndex nodeOf;
  std::vector<const DfaNode*> origin;  // the state each flat node copies
  std::vector<int> originCopy;         // and in which walk
  PointerIndex wordOf;                 // element -> its entry in `wordBytes`
  std::vector<std::pair<int, int>> wordBytes;
  std::string words;
  // xMeasure
  std::vector<char> state;
  std::vector<int> longestText;
  std::vector<int> longestDepth;
  std::vector<int> postOrder;  // targets before the states that reach them
  std::vector<Visit> stack;
  // xFlatten
  std::vector<size_t> expanded;
  std::vector<char> ranged;
  std::vector<Item> items;
  std::vector<int> first;
  std::vector<int> end;
  std::vector<char> accepts;
  std::vector<int> packed;

  bool isLarge() const { return nodes.capacity() + links.capacity() + items.capacity() > kKeptEntries; }
};

const QByteArray& WordPathTable::sentenceText(const DlgElement& word) {
  return static_cast<const DlgWord&>(word).getNameUtf8();
}

WordPathTable::Outcome WordPathTable::build(const DFA& dfa) {
  steps.clear();
  textAfter.clear();
  depthAfter.clear();
  words.clear();
  if (!dfa.start) return kNotPlain;
  // Rules are built one after another, each needing tables of about the
  // same size: allocating and first touching them per rule cost more than
  // the build itself.
  static xu::ThreadSlot<Scratch> kept;
  std::unique_ptr<Scratch> scratch(kept.take());
  if (!scratch) scratch.reset(new Scratch());
  const Outcome outcome = xBuild(dfa, *scratch);
  if (!scratch->isLarge()) kept.keep(scratch.release());
  return outcome;
}

WordPathTable::Outcome WordPathTable::xBuild(const DFA& dfa, Scratch& scratch) {
  scratch.droppedConceptEdge = false;
  const Outcome copied = xCopy(dfa, scratch);
  if (copied == kNotPlain) return kNotPlain;
  if (copied != kBuilt || !xMeasure(scratch) || !xFlatten(scratch))
    return copied == kBuilt && !scratch.droppedConceptEdge ? kNeedsGuards : kUnchecked;
  words.reserve(scratch.words.size() + static_cast<size_t>(kPadding));
  words.assign(scratch.words);
  words.append(static_cast<size_t>(kPadding), '\0');
  return scratch.droppedConceptEdge ? kBuiltUnchecked : kBuilt;
}

WordPathTable::Outcome WordPathTable::xCopy(const DFA& dfa, Scratch& scratch) {
  // A flat node per (walk, state): the node's number in `nodeOf` is its
  // index, its walk the tag. The tables here are looked into for every link
  // of every rule's automaton.
  std::vector<Scratch::Node>& nodes = scratch.nodes;
  std::vector<Scratch::Link>& links = scratch.links;
  std::vector<Copy>& copies = scratch.copies;
  PointerIndex& copyOf = scratch.copyOf;
  PointerIndex& nodeOf = scratch.nodeOf;
  std::vector<const DfaNode*>& origin = scratch.origin;
  std::vector<int>& originCopy = scratch.originCopy;
  PointerIndex& wordOf = scratch.wordOf;
  std::vector<std::pair<int, int>>& wordBytes = scratch.wordBytes;
  std::string& words = scratch.words;
  nodes.clear();
  links.clear();
  copies.clear();
  copyOf.clear();
  nodeOf.clear();
  origin.clear();
  originCopy.clear();
  wordOf.clear();
  wordBytes.clear();
  words.clear();
  bool added = false;
  const auto indexOf = [&](int copy, const DfaNode* node) {
    const int index = nodeOf.add(node, copy, added);
    if (added) {
      origin.push_back(node);
      originCopy.push_back(copy);
    }
    return index;
  };
  copies.push_back(Copy{nullptr, -1, -1});
  indexOf(0, dfa.start);
  for (size_t at = 0; at < origin.size(); ++at) {
    if (origin.size() + links.size() > kMaxEntries) return kUnchecked;
    const int copy = originCopy[at];
    const DfaNode* node = origin[at];
    const DlgConcept* walked = copies[static_cast<size_t>(copy)].concept;
    Scratch::Node flat{static_cast<int>(links.size()), 0, false};
    if (walked && node->isFinal())
      links.push_back(Scratch::Link{copies[static_cast<size_t>(copy)].continuation, 0, 0, false});
    if (!walked)
      for (int ruleId : node->getRuleIds())
        if (ruleId >= 0) flat.accepts = true;
    for (const DfaLink& link : node->getLinks()) {
      if (link.target == node) continue;  // self-links are never followed
      const DlgElement* element = link.edge.element;
      if (!link.target || !element) return kNotPlain;
      // A word met before in this build is known to be plain: its element
      // (cold in memory) is not read again.
      int word = wordOf.find(element);
      if (word < 0) {
        const std::type_info& type = typeid(*element);
        if (type == typeid(DlgConcept)) {
          const auto* concept = static_cast<const DlgConcept*>(element);
          const DfaNode* start = concept->getDfaLink().start;
          bool beingWalked = false;
          for (int around = copy; around >= 0 && !beingWalked; around = copies[static_cast<size_t>(around)].parent)
            beingWalked = copies[static_cast<size_t>(around)].concept == concept;
          if (!start || beingWalked) {
            // A dead end (nothing to walk, or a concept inside itself): what
            // follows the edge is not copied, so not checked.
            scratch.droppedConceptEdge = true;
            continue;
          }
          const int continuation = indexOf(copy, link.target);
          // One copy per concept and continuation, numbered after the rule's.
          const int known = copyOf.add(concept, continuation, added) + 1;
          if (added) copies.push_back(Copy{concept, copy, continuation});
          links.push_back(Scratch::Link{indexOf(known, start), 0, 0, false});
          continue;
        }
        // What always instantiates to its own text and does nothing else.
        if (type != typeid(DlgWord) && type != typeid(DlgNumber) && type != typeid(DlgPunctuation)) return kNotPlain;
        const QByteArray& bytes = sentenceText(*element);
        if (bytes.size() > UINT16_MAX) return kUnchecked;
        word = wordOf.add(element, added);
        wordBytes.emplace_back(static_cast<int>(words.size()), bytes.size());
        words.append(bytes.constData(), static_cast<size_t>(bytes.size()));
      }
      const std::pair<int, int>& bytes = wordBytes[static_cast<size_t>(word)];
      links.push_back(Scratch::Link{indexOf(copy, link.target), bytes.first, bytes.second, true});
    }
    flat.endLink = static_cast<int>(links.size());
    nodes.push_back(flat);
  }
  return kBuilt;
}

bool WordPathTable::xMeasure(Scratch& scratch) {
  // Depth first without recursion: a link to a state still on the stack
  // closes a cycle; the longest paths are known once a state's links are done.
  const std::vector<Scratch::Node>& nodes = scratch.nodes;
  const std::vector<Scratch::Link>& links = scratch.links;
  std::vector<int>& longestText = scratch.longestText;
  std::vector<int>& longestDepth = scratch.longestDepth;
  std::vector<int>& postOrder = scratch.postOrder;
  const size_t count = nodes.size();
  enum : char { kNew, kOpen, kDone };
  std::vector<char>& state = scratch.state;
  state.assign(count, kNew);
  longestText.assign(count, 0);
  longestDepth.assign(count, 1);
  postOrder.clear();
  std::vector<Visit>& stack = scratch.stack;
  stack.clear();
  for (size_t root = 0; root < count; ++root) {
    if (state[root] != kNew) continue;
    state[root] = kOpen;
    stack.push_back(Visit{static_cast<int>(root), nodes[root].firstLink});
    while (!stack.empty()) {
      Visit& visit = stack.back();
      const size_t node = static_cast<size_t>(visit.node);
      if (visit.link < nodes[node].endLink) {
        const size_t target = static_cast<size_t>(links[static_cast<size_t>(visit.link++)].target);
        if (state[target] == kOpen) return false;
        if (state[target] == kNew) {
          state[target] = kOpen;
          stack.push_back(Visit{static_cast<int>(target), nodes[target].firstLink});
        }
        continue;
      }
      for (int at = nodes[node].firstLink; at < nodes[node].endLink; ++at) {
        const Scratch::Link& link = links[static_cast<size_t>(at)];
        const size_t target = static_cast<size_t>(link.target);
        longestText[node] = std::max(longestText[node], int{link.isWord} + link.size + longestText[target]);
        longestDepth[node] = std::max(longestDepth[node], 1 + longestDepth[target]);
      }
      if (longestText[node] > kMaxText) return false;
      state[node] = kDone;
      postOrder.push_back(static_cast<int>(node));
      stack.pop_back();
    }
  }
  return true;
}

bool WordPathTable::xFlatten(Scratch& scratch) {
  // How many steps each state expands to, targets first (saturated past the
  // limit): the table's size is known before anything is copied.
  const std::vector<Scratch::Node>& nodes = scratch.nodes;
  const std::vector<Scratch::Link>& links = scratch.links;
  const std::vector<int>& longestText = scratch.longestText;
  const std::vector<int>& longestDepth = scratch.longestDepth;
  const size_t count = nodes.size();
  std::vector<size_t>& expanded = scratch.expanded;
  expanded.assign(count, 0);
  for (int at : scratch.postOrder) {
    const size_t node = static_cast<size_t>(at);
    size_t total = 0;
    for (int index = nodes[node].firstLink; index < nodes[node].endLink; ++index) {
      const Scratch::Link& link = links[static_cast<size_t>(index)];
      const size_t target = static_cast<size_t>(link.target);
      total += link.isWord ? 1 : expanded[target] + (nodes[target].accepts ? 1 : 0);
      total = std::min(total, kMaxEntries + 1);
    }
    expanded[node] = total;
  }
  // Only the start and the states a word leads to get steps of their own.
  std::vector<char>& ranged = scratch.ranged;
  ranged.assign(count, 0);
  ranged[0] = 1;
  size_t total = expanded[0];
  for (const Scratch::Link& link : links) {
    const size_t target = static_cast<size_t>(link.target);
    if (!link.isWord || ranged[target]) continue;
    ranged[target] = 1;
    total += expanded[target];
    if (total > kMaxEntries) return false;
  }
  if (total > kMaxEntries) return false;

  // The expansions, state after state.
  std::vector<Item>& items = scratch.items;
  items.clear();
  items.reserve(total);
  std::vector<int>& first = scratch.first;
  std::vector<int>& end = scratch.end;
  std::vector<char>& accepts = scratch.accepts;
  first.assign(count, 0);
  end.assign(count, 0);
  accepts.assign(count, 0);
  std::vector<Visit>& stack = scratch.stack;
  stack.clear();
  for (size_t node = 0; node < count; ++node) {
    if (!ranged[node]) continue;
    first[node] = static_cast<int>(items.size());
    stack.push_back(Visit{static_cast<int>(node), nodes[node].firstLink});
    while (!stack.empty()) {
      Visit& visit = stack.back();
      const Scratch::Node& at = nodes[static_cast<size_t>(visit.node)];
      if (visit.link == at.endLink) {
        // A state reached without a word: its own sentence after its steps.
        if (stack.size() > 1 && at.accepts) items.push_back(Item{-1, -1});
        stack.pop_back();
        continue;
      }
      const int index = visit.link++;
      const Scratch::Link& link = links[static_cast<size_t>(index)];
      if (link.isWord)
        items.push_back(Item{link.target, index});
      else
        stack.push_back(Visit{link.target, nodes[static_cast<size_t>(link.target)].firstLink});  // `visit` is not used after
    }
    end[node] = static_cast<int>(items.size());
    accepts[node] = nodes[node].accepts ? 1 : 0;
    // A last mark of a state that does not accept itself is the state's own
    // sentence: the walk then needs no step for it (the leaf of a rule that
    // ends with a concept).
    if (!accepts[node] && end[node] > first[node] && items[static_cast<size_t>(end[node] - 1)].target < 0) {
      --end[node];
      accepts[node] = 1;
    }
  }

  // The steps, each state's range packed after the previous one's.
  std::vector<int>& packed = scratch.packed;
  packed.assign(count, 0);
  int at = 0;
  for (size_t node = 0; node < count; ++node) {
    if (!ranged[node]) continue;
    packed[node] = at;
    at += end[node] - first[node];
  }
  steps.clear();
  steps.reserve(static_cast<size_t>(at));
  textAfter.clear();
  textAfter.reserve(static_cast<size_t>(at));
  depthAfter.clear();
  depthAfter.reserve(static_cast<size_t>(at));
  for (size_t node = 0; node < count; ++node) {
    if (!ranged[node]) continue;
    for (int index = first[node]; index < end[node]; ++index) {
      const Item& item = items[static_cast<size_t>(index)];
      if (item.target < 0) {
        steps.push_back(Step{0, 0, 0, 0, 0, 1});
        textAfter.push_back(0);
        depthAfter.push_back(1);
        continue;
      }
      const size_t target = static_cast<size_t>(item.target);
      const Scratch::Link& link = links[static_cast<size_t>(item.link)];
      const int targetFirst = packed[target];
      steps.push_back(Step{targetFirst, targetFirst + end[target] - first[target], link.word,
                           static_cast<uint16_t>(link.size), 1, static_cast<uint8_t>(accepts[target])});
      textAfter.push_back(1 + link.size + longestText[target]);
      depthAfter.push_back(longestDepth[target]);
    }
  }
  startFirst = packed[0];
  startEnd = packed[0] + end[0] - first[0];
  return true;
}

}  // namespace Dialog
}  // namespace ZE
