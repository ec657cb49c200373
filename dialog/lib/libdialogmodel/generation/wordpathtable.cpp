#include "generation/wordpathtable.h"

#include <algorithm>
#include <typeinfo>

#include "compiler/dfanode.h"
#include "compiler/pointerindex.h"
#include "elements/dlgconcept.h"
#include "elements/dlgnumber.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgword.h"

namespace ZE {
namespace Dialog {

namespace {

// Past this many states and links together the copies cost more memory than
// the guarded walk saves time.
constexpr size_t kMaxEntries = size_t{1} << 20;
// Sentences longer than this (bytes) are left to the guarded walk, whose
// buffers grow as needed: the flat walk sizes its lines up front.
constexpr int kMaxText = 1 << 24;

// One walk of an automaton: the rule's own, or a concept's entered towards
// `continuation` from inside walk `parent`.
struct Copy {
  const DlgConcept* concept;
  int parent;
  int continuation;
};

}  // namespace

const QByteArray& WordPathTable::sentenceText(const DlgElement& word) {
  return static_cast<const DlgWord&>(word).getNameUtf8();
}

WordPathTable::Outcome WordPathTable::build(const DFA& dfa) {
  nodes.clear();
  links.clear();
  steps.clear();
  words.clear();
  if (!dfa.start) return kNotPlain;
  droppedConceptEdge = false;
  const Outcome copied = xCopy(dfa);
  if (copied == kNotPlain) return kNotPlain;
  if (copied != kBuilt || !xMeasure() || !xFlatten())
    return copied == kBuilt && !droppedConceptEdge ? kNeedsGuards : kUnchecked;
  words.append(static_cast<size_t>(kPadding), '\0');
  return droppedConceptEdge ? kBuiltUnchecked : kBuilt;
}

WordPathTable::Outcome WordPathTable::xCopy(const DFA& dfa) {
  // A flat node per (walk, state): the node's number in `nodeOf` is its
  // index, its walk the tag. The tables here are looked into for every link
  // of every rule's automaton.
  std::vector<Copy> copies;
  PointerIndex copyOf;  // (concept, continuation) -> its copy, less one
  PointerIndex nodeOf;
  std::vector<const DfaNode*> origin;  // the state each flat node copies
  std::vector<int> originCopy;         // and in which walk
  PointerIndex wordOf;                 // element -> its entry in `wordBytes`
  std::vector<std::pair<int, int>> wordBytes;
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
    Node flat{static_cast<int>(links.size()), 0, false};
    if (walked && node->isFinal()) links.push_back(Link{copies[static_cast<size_t>(copy)].continuation, 0, 0, false});
    if (!walked)
      for (int ruleId : node->getRuleIds())
        if (ruleId >= 0) flat.accepts = true;
    for (const DfaLink& link : node->getLinks()) {
      if (link.target == node) continue;  // self-links are never followed
      const DlgElement* element = link.edge.element;
      if (!link.target || !element) return kNotPlain;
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
          droppedConceptEdge = true;
          continue;
        }
        const int continuation = indexOf(copy, link.target);
        // One copy per concept and continuation, numbered after the rule's.
        const int known = copyOf.add(concept, continuation, added) + 1;
        if (added) copies.push_back(Copy{concept, copy, continuation});
        links.push_back(Link{indexOf(known, start), 0, 0, false});
        continue;
      }
      // What always instantiates to its own text and does nothing else.
      if (type != typeid(DlgWord) && type != typeid(DlgNumber) && type != typeid(DlgPunctuation)) return kNotPlain;
      const int word = wordOf.add(element, added);
      if (added) {
        const QByteArray& bytes = sentenceText(*element);
        if (bytes.size() > UINT16_MAX) return kUnchecked;
        wordBytes.emplace_back(static_cast<int>(words.size()), bytes.size());
        words.append(bytes.constData(), static_cast<size_t>(bytes.size()));
      }
      const std::pair<int, int>& bytes = wordBytes[static_cast<size_t>(word)];
      links.push_back(Link{indexOf(copy, link.target), bytes.first, bytes.second, true});
    }
    flat.endLink = static_cast<int>(links.size());
    nodes.push_back(flat);
  }
  return kBuilt;
}

bool WordPathTable::xMeasure() {
  // Depth first without recursion: a link to a state still on the stack
  // closes a cycle; the longest paths are known once a state's links are done.
  const size_t count = nodes.size();
  enum : char { kNew, kOpen, kDone };
  std::vector<char> state(count, kNew);
  longestText.assign(count, 0);
  longestDepth.assign(count, 1);
  postOrder.clear();
  struct Visit {
    int node;
    int link;
  };
  std::vector<Visit> stack;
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
        const Link& link = links[static_cast<size_t>(at)];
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

bool WordPathTable::xFlatten() {
  // How many steps each state expands to, targets first (saturated past the
  // limit): the table's size is known before anything is copied.
  const size_t count = nodes.size();
  std::vector<size_t> expanded(count, 0);
  for (int at : postOrder) {
    const size_t node = static_cast<size_t>(at);
    size_t total = 0;
    for (int index = nodes[node].firstLink; index < nodes[node].endLink; ++index) {
      const Link& link = links[static_cast<size_t>(index)];
      const size_t target = static_cast<size_t>(link.target);
      total += link.isWord ? 1 : expanded[target] + (nodes[target].accepts ? 1 : 0);
      total = std::min(total, kMaxEntries + 1);
    }
    expanded[node] = total;
  }
  // Only the start and the states a word leads to get steps of their own.
  std::vector<char> ranged(count, 0);
  ranged[0] = 1;
  size_t total = expanded[0];
  for (const Link& link : links) {
    const size_t target = static_cast<size_t>(link.target);
    if (!link.isWord || ranged[target]) continue;
    ranged[target] = 1;
    total += expanded[target];
    if (total > kMaxEntries) return false;
  }
  if (total > kMaxEntries) return false;

  // The expansions, state after state; a word step names its target state
  // for now, a mark names none.
  struct Item {
    int target;
    int link;
  };
  std::vector<Item> items;
  items.reserve(total);
  std::vector<int> first(count, 0), end(count, 0);
  std::vector<char> accepts(count, 0);
  struct Visit {
    int node;
    int link;
  };
  std::vector<Visit> stack;
  for (size_t node = 0; node < count; ++node) {
    if (!ranged[node]) continue;
    first[node] = static_cast<int>(items.size());
    stack.push_back(Visit{static_cast<int>(node), nodes[node].firstLink});
    while (!stack.empty()) {
      Visit& visit = stack.back();
      const Node& at = nodes[static_cast<size_t>(visit.node)];
      if (visit.link == at.endLink) {
        // A state reached without a word: its own sentence after its steps.
        if (stack.size() > 1 && at.accepts) items.push_back(Item{-1, -1});
        stack.pop_back();
        continue;
      }
      const int index = visit.link++;
      const Link& link = links[static_cast<size_t>(index)];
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
  std::vector<int> packed(count, 0);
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
      const Link& link = links[static_cast<size_t>(item.link)];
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
