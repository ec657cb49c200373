#include "compiler/dfabuilder.h"

#include <algorithm>
#include <utility>

#include "compiler/dfanode.h"
#include "compiler/dfastateregistry.h"
#include "compiler/nfa.h"
#include "compiler/nfagraph.h"
#include "compiler/nfanode.h"
#include "compiler/nfasettable.h"
#include "compiler/nfastateset.h"
#include "elements/dlgconcept.h"

namespace ZE {
namespace Dialog {

namespace {

// The transitions of one state on one element: the successors of its nodes on
// that element, in the order of the state's node list, and the capture marks
// (rule id, mark) of those nodes, in the same order.
struct Transition {
  int element = -1;
  std::vector<uint32_t> targets;
  std::vector<std::pair<int, qint8>> marks;
};

}  // namespace

DfaBuilder::DfaBuilder(boost::shared_ptr<DfaStateRegistry> registry) : registry(std::move(registry)) {}

DfaBuilder::~DfaBuilder() = default;

DFA DfaBuilder::build(NfaStateSet& start) {
  if (start.isEmpty()) return DFA();
  const std::vector<NfaNode*> starts(start.nodes.begin(), start.nodes.end());
  return xBuild(starts, &start);
}

DFA DfaBuilder::compile(NfaNode* start) {
  if (!start) return DFA();
  return xBuild(std::vector<NfaNode*>{start}, nullptr);
}

DFA DfaBuilder::buildByRuleId(const QList<QPair<int, NfaNode*>>& starts) {
  QList<QPair<int, NfaNode*>> ordered = starts;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const QPair<int, NfaNode*>& a, const QPair<int, NfaNode*>& b) { return a.first < b.first; });
  std::vector<NfaNode*> nodes;
  nodes.reserve(static_cast<size_t>(ordered.size()));
  for (const auto& entry : ordered)
    if (entry.second) nodes.push_back(entry.second);
  if (nodes.empty()) return DFA();
  return xBuild(nodes, nullptr);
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

DFA DfaBuilder::xBuild(const std::vector<NfaNode*>& starts, NfaStateSet* closedStart) {
  NfaGraph graph(starts);
  std::vector<uint32_t> initial;
  initial.reserve(starts.size());
  for (NfaNode* start : starts)
    if (start) initial.push_back(NfaGraph::numberOf(start));

  NfaGraph::Closure closure;
  graph.close(initial.data(), initial.data() + initial.size(), closure);
  if (closedStart) {
    closedStart->nodes.clear();
    closedStart->nodes.reserve(static_cast<int>(closure.nodes.size()));
    for (uint32_t n : closure.nodes) closedStart->nodes.append(graph.getNode(n));
    closedStart->ruleIds = QList<int>(closure.ruleIds.begin(), closure.ruleIds.end());
  }

  NfaSetTable table;
  std::vector<DfaNode*> nodes;
  std::vector<int> registeredIn(static_cast<size_t>(graph.getRuleCount()), -1);
  table.add(closure);
  nodes.push_back(xCreateNode(graph, closure.nodes, closure.ruleIds, 0, registeredIn));

  // Per element, the transition it has in the current state (-1: none yet).
  // The buffers are reused from one state to the next.
  std::vector<int> transitionOf(static_cast<size_t>(graph.getElementCount()), -1);
  std::vector<Transition> transitions;
  size_t transitionCount = 0;

  // The table is the work list: states are processed in the order they were
  // created, which makes the construction breadth-first.
  for (int state = 0; state < table.size(); ++state) {
    transitionCount = 0;
    for (const uint32_t* p = table.nodesBegin(state); p != table.nodesEnd(state); ++p) {
      const int element = graph.getElement(*p);
      if (element < 0) continue;
      int& index = transitionOf[static_cast<size_t>(element)];
      if (index < 0) {
        index = static_cast<int>(transitionCount++);
        if (transitions.size() < transitionCount) transitions.emplace_back();
        Transition& fresh = transitions[static_cast<size_t>(index)];
        fresh.element = element;
        fresh.targets.clear();
        fresh.marks.clear();
      }
      Transition& transition = transitions[static_cast<size_t>(index)];
      transition.targets.insert(transition.targets.end(), graph.nextBegin(*p), graph.nextEnd(*p));
      const signed char mark = graph.getMark(*p);
      if (mark > 0) transition.marks.emplace_back(graph.ruleIdAt(graph.getRule(*p)), mark);
    }

    DfaNode* node = nodes[static_cast<size_t>(state)];
    node->reserveLinks(static_cast<int>(transitionCount));
    for (size_t i = 0; i < transitionCount; ++i) {
      const Transition& transition = transitions[i];
      transitionOf[static_cast<size_t>(transition.element)] = -1;
      graph.close(transition.targets.data(), transition.targets.data() + transition.targets.size(), closure);
      int target = table.find(graph, closure);
      if (target < 0) {
        target = table.add(closure);
        nodes.push_back(xCreateNode(graph, closure.nodes, closure.ruleIds, target, registeredIn));
      }
      DlgElement* element = graph.elementAt(transition.element);
      DfaNode* targetNode = nodes[static_cast<size_t>(target)];
      if (transition.marks.empty()) {
        node->addLink(element, targetNode);
      } else {
        // A later node of the same rule on this element overrides an earlier one.
        CaptureTable variables;
        for (const auto& mark : transition.marks) variables.insert(mark.first, mark.second);
        node->addLink(element, targetNode, variables);
      }
    }
  }
  return DFA(nodes.front());
}

DfaNode* DfaBuilder::xCreateNode(const NfaGraph& graph, const std::vector<uint32_t>& nodes,
                                 const std::vector<int>& ruleIds, int state, std::vector<int>& registeredIn) {
  auto* node = new DfaNode();
  if (!ruleIds.empty()) node->ruleIds = QList<int>(ruleIds.begin(), ruleIds.end());
  if (registry) {
    for (uint32_t n : nodes) {
      int& last = registeredIn[static_cast<size_t>(graph.getRule(n))];
      if (last == state) continue;
      last = state;
      registry->addNode(graph.ruleIdAt(graph.getRule(n)), node);
    }
  }
  return node;
}

}  // namespace Dialog
}  // namespace ZE
