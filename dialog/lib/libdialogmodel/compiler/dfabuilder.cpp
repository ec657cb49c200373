#include "compiler/dfabuilder.h"

#include <QSet>
#include <algorithm>
#include <boost/functional/hash.hpp>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/dfanode.h"
#include "compiler/dfastateregistry.h"
#include "compiler/nfa.h"
#include "compiler/nfanode.h"
#include "compiler/nfastateset.h"
#include "elements/dlgconcept.h"

namespace ZE {
namespace Dialog {

namespace {

// The identity of a state: its node set, in ascending address order. The
// hash only chooses the bucket; two different sets never share a state.
using StateKey = std::vector<NfaNode*>;

struct StateKeyHash {
  size_t operator()(const StateKey& key) const { return boost::hash_range(key.begin(), key.end()); }
};

StateKey keyOf(const NfaStateSet& set) { return StateKey(set.nodeSet.begin(), set.nodeSet.end()); }

}  // namespace

DfaBuilder::DfaBuilder(boost::shared_ptr<DfaStateRegistry> registry) : registry(std::move(registry)) {}

DfaBuilder::~DfaBuilder() = default;

DFA DfaBuilder::build(NfaStateSet& start) {
  if (start.isEmpty()) return DFA();
  std::unordered_map<StateKey, DfaNode*, StateKeyHash> states;
  std::deque<std::pair<NfaStateSet, DfaNode*>> work;

  start.closure();
  DfaNode* first = createNode(start);
  states.emplace(keyOf(start), first);
  work.emplace_back(start, first);

  while (!work.empty()) {
    const NfaStateSet set = std::move(work.front().first);
    DfaNode* node = work.front().second;
    work.pop_front();

    QList<DlgElement*> elements;
    QHash<DlgElement*, NfaStateSet> targets;
    QHash<DlgElement*, CaptureTable> marks;
    set.getTransitions(elements, targets, marks);
    node->reserveLinks(targets.size());
    for (DlgElement* element : elements) {
      NfaStateSet target = targets.value(element);
      target.closure();
      StateKey key = keyOf(target);
      auto found = states.find(key);
      DfaNode* targetNode = nullptr;
      if (found != states.end()) {
        targetNode = found->second;
      } else {
        targetNode = createNode(target);
        states.emplace(std::move(key), targetNode);
        work.emplace_back(std::move(target), targetNode);
      }
      const auto mark = marks.constFind(element);
      if (mark != marks.constEnd() && !mark->isEmpty())
        node->addLink(element, targetNode, *mark);
      else
        node->addLink(element, targetNode);
    }
  }
  return DFA(first);
}

DFA DfaBuilder::compile(NfaNode* start) {
  if (!start) return DFA();
  NfaStateSet set;
  set.add(start);
  return build(set);
}

DFA DfaBuilder::buildByRuleId(const QList<QPair<int, NfaNode*>>& starts) {
  QList<QPair<int, NfaNode*>> ordered = starts;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const QPair<int, NfaNode*>& a, const QPair<int, NfaNode*>& b) { return a.first < b.first; });
  NfaStateSet set;
  for (const auto& entry : ordered) set.add(entry.second);
  return build(set);
}

void DfaBuilder::compileConcept(NFA* nfa, DlgConcept* concept) {
  // Without a concept nobody would hold (and free) the automaton.
  if (!concept) return;
  DFA dfa;
  if (nfa) dfa = compile(nfa->start);
  concept->setDfa(dfa);
  concept->setNfa(nfa);
}

void DfaBuilder::clear() {
  conceptDfas.clear();
  storedLinks.clear();
}

DfaNode* DfaBuilder::createNode(NfaStateSet& set) {
  auto* node = new DfaNode(set);
  if (registry) {
    QSet<int> registered;
    for (NfaNode* nfaNode : set.nodeSet) {
      const int ruleId = nfaNode->getRuleId();
      if (registered.contains(ruleId)) continue;
      registered.insert(ruleId);
      registry->addNode(ruleId, node);
    }
  }
  return node;
}

}  // namespace Dialog
}  // namespace ZE
