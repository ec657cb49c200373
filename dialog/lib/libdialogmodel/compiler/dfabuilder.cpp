#include "compiler/dfabuilder.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "compiler/dfanode.h"
#include "compiler/dfastateregistry.h"
#include "compiler/nfa.h"
#include "compiler/nfagraph.h"
#include "compiler/nfanode.h"
#include "compiler/nfasettable.h"
#include "compiler/nfastateset.h"
#include "elements/dlgconcept.h"
#include "xu/threadslot.h"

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

// The moves of the states not processed yet, in the order the states were
// created (first in, first out); the space of processed states is reused.
class MoveQueue {
public:
  void clear() {
    queue.clear();
    starts.clear();
    base = 0;
  }
  void push(const std::vector<NfaGraph::Move>& moves) {
    starts.push_back(base + queue.size());
    queue.insert(queue.end(), moves.begin(), moves.end());
  }
  const NfaGraph::Move* begin(int state) const { return queue.data() + (starts[static_cast<size_t>(state)] - base); }
  const NfaGraph::Move* end(int state) const {
    const size_t next = static_cast<size_t>(state) + 1;
    return next < starts.size() ? queue.data() + (starts[next] - base) : queue.data() + queue.size();
  }
  // Drops the moves of `state` and of every state before it.
  void pop(int state) {
    const size_t next = static_cast<size_t>(state) + 1;
    const size_t done = (next < starts.size() ? starts[next] : base + queue.size()) - base;
    if (done < 4096 || done * 2 < queue.size()) return;
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(done));
    base += done;
  }

private:
  std::vector<NfaGraph::Move> queue;
  std::vector<size_t> starts;  // per state, counted from the first move ever queued
  size_t base = 0;             // moves dropped so far
};

}  // namespace

// The registrations of one construction: each state with each rule that has
// a node in it, once. They are sent when the automaton is complete, rule by
// rule (each rule's states in the order they were created), so that a
// registry fills one rule's list at a time instead of hopping between
// thousands of them.
class StateRegistrations {
public:
  // Takes the rules of `graph` (the graph may go before the registrations
  // are sent).
  void start(const NfaGraph& graph) {
    pairs.clear();
    lastState.assign(static_cast<size_t>(graph.getRuleCount()), -1);
    ruleIds.resize(lastState.size());
    for (size_t r = 0; r < ruleIds.size(); ++r) ruleIds[r] = graph.ruleIdAt(static_cast<int>(r));
  }

  // Notes the rules of a new state, given its distinct nodes.
  void note(const NfaGraph& graph, const std::vector<uint32_t>& closed, int state) {
    for (uint32_t n : closed) {
      const int rule = graph.getRule(n);
      int& last = lastState[static_cast<size_t>(rule)];
      if (last == state) continue;
      last = state;
      pairs.emplace_back(static_cast<uint32_t>(rule), static_cast<uint32_t>(state));
    }
  }

  void send(const std::vector<DfaNode*>& nodes, DfaStateRegistry& registry) {
    // A counting sort by rule keeps each rule's states in creation order.
    std::vector<size_t> start(lastState.size() + 1, 0);
    for (const auto& pair : pairs) ++start[pair.first + 1];
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<uint32_t> states(pairs.size());
    for (const auto& pair : pairs) states[start[pair.first]++] = pair.second;
    size_t i = 0;
    for (size_t r = 0; r < lastState.size(); ++r) {
      for (; i < start[r]; ++i) registry.addNode(ruleIds[r], nodes[states[i]]);
    }
  }

private:
  std::vector<int> lastState;
  std::vector<int> ruleIds;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
};

// The work tables of one construction. A thread keeps them for its next
// construction when they stayed small: rules are compiled one after another
// (a rule's private automaton for its sentences, a concept's automata), and
// allocating and first touching the tables each time cost about as much as
// the construction itself.
struct DfaBuilder::Scratch {
  NfaGraph graph;
  NfaSetTable table;
  MoveQueue moves;
  NfaGraph::Closure closure;
  std::vector<uint32_t> initial;
  // Per element, the transition it has in the current state (-1: none yet).
  std::vector<int> transitionOf;
  std::vector<Transition> transitions;
  std::vector<DfaNode*> nodes;
  StateRegistrations registrations;

  // Kept only while the graph and the state table keep their own room.
  bool isSmall() const {
    return static_cast<size_t>(graph.size()) <= NfaGraph::kKeptSlots &&
           static_cast<size_t>(table.size()) <= NfaSetTable::kKeptStates;
  }
};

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

DFA DfaBuilder::compile(NfaNode* start, std::vector<DfaNode*>& made) {
  made.clear();
  if (!start) return DFA();
  // A rule's private automaton is compiled for every sentence file: the
  // list of one start is not allocated each time.
  static xu::ThreadSlot<std::vector<NfaNode*>> keptStarts;
  std::unique_ptr<std::vector<NfaNode*>> starts(keptStarts.take());
  if (!starts) starts.reset(new std::vector<NfaNode*>(1));
  (*starts)[0] = start;
  DFA dfa = xBuild(*starts, nullptr, &made);
  keptStarts.keep(starts.release());
  return dfa;
}

DFA DfaBuilder::buildByRuleId(const QList<QPair<int, NfaNode*>>& starts) {
  // Callers mostly give the rules in order already: then nothing is sorted.
  std::vector<std::pair<int, NfaNode*>> ordered;
  ordered.reserve(static_cast<size_t>(starts.size()));
  for (const auto& entry : starts) ordered.emplace_back(entry.first, entry.second);
  const auto byRuleId = [](const std::pair<int, NfaNode*>& a, const std::pair<int, NfaNode*>& b) {
    return a.first < b.first;
  };
  if (!std::is_sorted(ordered.begin(), ordered.end(), byRuleId))
    std::stable_sort(ordered.begin(), ordered.end(), byRuleId);
  std::vector<NfaNode*> nodes;
  nodes.reserve(ordered.size());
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

DFA DfaBuilder::xBuild(const std::vector<NfaNode*>& starts, NfaStateSet* closedStart,
                       std::vector<DfaNode*>* made) {
  // A construction started while another runs on this thread (none does
  // today) would simply make tables of its own.
  static xu::ThreadSlot<Scratch> kept;
  std::unique_ptr<Scratch> scratch(kept.take());
  if (!scratch) scratch.reset(new Scratch());
  Scratch& work = *scratch;
  work.nodes.clear();
  work.graph.build(starts);
  xConstruct(work, starts, closedStart);
  DfaNode* const start = work.nodes.front();
  if (work.isSmall()) {
    if (registry) work.registrations.send(work.nodes, *registry);
    if (made) made->assign(work.nodes.begin(), work.nodes.end());
    kept.keep(scratch.release());
    return DFA(start);
  }
  // A large construction: its graph and state table are gone before the
  // registrations are sent.
  std::vector<DfaNode*> nodes;
  nodes.swap(work.nodes);
  StateRegistrations registrations = std::move(work.registrations);
  scratch.reset();
  if (registry) registrations.send(nodes, *registry);
  if (made) made->swap(nodes);
  return DFA(start);
}

void DfaBuilder::xConstruct(Scratch& work, const std::vector<NfaNode*>& starts, NfaStateSet* closedStart) {
  NfaGraph& graph = work.graph;
  std::vector<DfaNode*>& nodes = work.nodes;
  StateRegistrations& registrations = work.registrations;
  std::vector<uint32_t>& initial = work.initial;
  initial.clear();
  initial.reserve(starts.size());
  for (NfaNode* start : starts)
    if (start) initial.push_back(NfaGraph::numberOf(start));

  NfaGraph::Closure& closure = work.closure;
  graph.close(initial.data(), initial.data() + initial.size(), closure);
  if (closedStart) {
    closedStart->nodes.clear();
    closedStart->nodes.reserve(static_cast<int>(closure.nodes.size()));
    for (uint32_t n : closure.nodes) closedStart->nodes.append(graph.getNode(n));
    closedStart->ruleIds = QList<int>(closure.ruleIds.begin(), closure.ruleIds.end());
  }
  graph.forgetNodes();

  NfaSetTable& table = work.table;
  table.clear();
  MoveQueue& moves = work.moves;
  moves.clear();
  if (registry) registrations.start(graph);
  table.add(closure);
  nodes.push_back(xCreateNode(closure.ruleIds));
  moves.push(closure.moves);
  if (registry) registrations.note(graph, closure.set, 0);

  // Per element, the transition it has in the current state (-1: none yet).
  // The buffers are reused from one state to the next.
  std::vector<int>& transitionOf = work.transitionOf;
  transitionOf.assign(static_cast<size_t>(graph.getElementCount()), -1);
  std::vector<Transition>& transitions = work.transitions;
  size_t transitionCount = 0;

  // The states are processed in the order they were created, which makes the
  // construction breadth-first; each takes its moves off the queue.
  for (int state = 0; state < table.size(); ++state) {
    // The targets of the next state are scattered over the graph: asking for
    // them now lets the memory fetch them while this state is processed.
    if (state + 1 < table.size())
      for (const NfaGraph::Move* move = moves.begin(state + 1); move != moves.end(state + 1); ++move)
        if (move->next != NfaGraph::kNone) graph.prefetch(move->next);
    transitionCount = 0;
    for (const NfaGraph::Move* move = moves.begin(state); move != moves.end(state); ++move) {
      int& index = transitionOf[static_cast<size_t>(move->element)];
      if (index < 0) {
        index = static_cast<int>(transitionCount++);
        if (transitions.size() < transitionCount) transitions.emplace_back();
        Transition& fresh = transitions[static_cast<size_t>(index)];
        fresh.element = move->element;
        fresh.targets.clear();
        fresh.marks.clear();
      }
      Transition& transition = transitions[static_cast<size_t>(index)];
      if (move->next != NfaGraph::kNone) transition.targets.push_back(move->next);
      if (move->mark > 0) transition.marks.emplace_back(graph.ruleIdAt(move->rule), move->mark);
    }
    moves.pop(state);

    DfaNode* node = nodes[static_cast<size_t>(state)];
    node->reserveLinks(static_cast<int>(transitionCount));
    for (size_t i = 0; i < transitionCount; ++i) {
      const Transition& transition = transitions[i];
      transitionOf[static_cast<size_t>(transition.element)] = -1;
      graph.close(transition.targets.data(), transition.targets.data() + transition.targets.size(), closure);
      int target = table.find(graph, closure);
      if (target < 0) {
        target = table.add(closure);
        nodes.push_back(xCreateNode(closure.ruleIds));
        moves.push(closure.moves);
        if (registry) registrations.note(graph, closure.set, target);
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
}

DfaNode* DfaBuilder::xCreateNode(const std::vector<int>& ruleIds) {
  auto* node = new DfaNode();
  if (!ruleIds.empty()) node->setRuleIds(QList<int>(ruleIds.begin(), ruleIds.end()));
  return node;
}

}  // namespace Dialog
}  // namespace ZE
