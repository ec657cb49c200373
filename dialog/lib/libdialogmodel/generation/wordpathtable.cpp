#include "generation/wordpathtable.h"

#include <QHash>
#include <QPair>
#include <algorithm>
#include <typeinfo>

#include "compiler/dfanode.h"
#include "elements/dlgconcept.h"

namespace ZE {
namespace Dialog {

namespace {

// Past this many states and links together the copies cost more memory than
// the guarded walk saves time.
constexpr size_t kMaxEntries = size_t{1} << 20;

// One walk of an automaton: the rule's own, or a concept's entered towards
// `continuation` from inside walk `parent`.
struct Copy {
  const DlgConcept* concept;
  int parent;
  int continuation;
  QHash<const DfaNode*, int> nodes;
};

}  // namespace

bool WordPathTable::build(const DFA& dfa) {
  nodes.clear();
  links.clear();
  words.clear();
  if (!dfa.start) return false;
  std::vector<Copy> copies;
  QHash<QPair<const DlgConcept*, int>, int> copyOf;
  QHash<const DlgElement*, QPair<int, int>> wordOf;
  // The state each flat node copies, and in which walk.
  std::vector<QPair<int, const DfaNode*>> origin;
  const auto indexOf = [&](int copy, const DfaNode* node) {
    QHash<const DfaNode*, int>& known = copies[static_cast<size_t>(copy)].nodes;
    auto it = known.find(node);
    if (it != known.end()) return *it;
    const int index = static_cast<int>(origin.size());
    known.insert(node, index);
    origin.push_back(qMakePair(copy, node));
    return index;
  };
  copies.push_back(Copy{nullptr, -1, -1, {}});
  indexOf(0, dfa.start);
  for (size_t at = 0; at < origin.size(); ++at) {
    if (origin.size() + links.size() > kMaxEntries) return false;
    const int copy = origin[at].first;
    const DfaNode* node = origin[at].second;
    const DlgConcept* walked = copies[static_cast<size_t>(copy)].concept;
    Node flat{static_cast<int>(links.size()), 0, 0};
    if (walked && node->isFinal())
      links.push_back(Link{copies[static_cast<size_t>(copy)].continuation, 0, 0, 0, 0});
    if (!walked)
      for (int ruleId : node->getRuleIds())
        if (ruleId >= 0) flat.accepts = 1;
    for (const DfaLink& link : node->getLinks()) {
      if (link.target == node) continue;  // self-links are never followed
      const DlgElement* element = link.edge.element;
      if (typeid(*element) == typeid(DlgConcept)) {
        const auto* concept = static_cast<const DlgConcept*>(element);
        const DfaNode* start = concept->getDfaLink().start;
        if (!start) continue;  // nothing to walk: a dead end
        bool beingWalked = false;
        for (int around = copy; around >= 0 && !beingWalked; around = copies[static_cast<size_t>(around)].parent)
          beingWalked = copies[static_cast<size_t>(around)].concept == concept;
        if (beingWalked) continue;
        const int continuation = indexOf(copy, link.target);
        const auto key = qMakePair(concept, continuation);
        auto known = copyOf.find(key);
        if (known == copyOf.end()) {
          copies.push_back(Copy{concept, copy, continuation, {}});
          known = copyOf.insert(key, static_cast<int>(copies.size()) - 1);
        }
        links.push_back(Link{indexOf(*known, start), 0, 0, 0, 1});
        continue;
      }
      auto word = wordOf.find(element);
      if (word == wordOf.end()) {
        const QByteArray bytes = element->getWordText().toUtf8();
        word = wordOf.insert(element, qMakePair(static_cast<int>(words.size()), bytes.size()));
        words.append(bytes.constData(), static_cast<size_t>(bytes.size()));
      }
      links.push_back(Link{indexOf(copy, link.target), word->first, word->second, 1, 0});
    }
    flat.endLink = static_cast<int>(links.size());
    nodes.push_back(flat);
  }
  words.append(static_cast<size_t>(kPadding), '\0');
  return xMeasure();
}

bool WordPathTable::xMeasure() {
  // Depth first without recursion: a link to a state still on the stack
  // closes a cycle; the longest paths are known once a state's links are done.
  const size_t count = nodes.size();
  enum : char { kNew, kOpen, kDone };
  std::vector<char> state(count, kNew);
  longestText.assign(count, 0);
  longestDepth.assign(count, 1);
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
        longestText[node] = std::max(longestText[node], link.isWord + link.size + longestText[target]);
        longestDepth[node] = std::max(longestDepth[node], 1 + longestDepth[target]);
      }
      state[node] = kDone;
      stack.pop_back();
    }
  }
  return true;
}

}  // namespace Dialog
}  // namespace ZE
