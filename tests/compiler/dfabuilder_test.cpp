#include <gtest/gtest.h>

#include <QSet>
#include <boost/make_shared.hpp>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "automaton_support.h"
#include "../support/nfa_reference.h"
#include "../support/random_patterns.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfadestroyer.h"
#include "compiler/dfanode.h"
#include "compiler/nfanode.h"
#include "compiler/nfastateset.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

struct SubsetTest : ::testing::Test {
  ElementPool pool;
  NfaOwner owner;
  NfaBuilder builder;
  boost::shared_ptr<RecordingRegistry> registry = boost::make_shared<RecordingRegistry>();

  NFA* rule(const QString& stream, int ruleId) { return owner.keep(pool.build(builder, stream, ruleId)); }
};

// Frees a DFA when the test ends.
struct DfaGuard {
  explicit DfaGuard(DFA& dfa) : dfa(dfa) {}
  ~DfaGuard() { dfa.clear(); }
  DFA& dfa;
};

}  // namespace

TEST_F(SubsetTest, EmptyInputGivesEmptyAutomatonAndNoRegistration) {
  DfaBuilder dfaBuilder(registry);
  EXPECT_TRUE(dfaBuilder.compile(nullptr).isEmpty());
  NfaStateSet empty;
  EXPECT_TRUE(dfaBuilder.build(empty).isEmpty());
  // Without a concept to hold it, no automaton is built at all.
  dfaBuilder.compileConcept(rule("{ a }", 1), nullptr);
  EXPECT_TRUE(registry->calls.isEmpty());
}

TEST_F(SubsetTest, RuleAcceptingEmptyInputMakesTheStartFinal) {
  DfaBuilder dfaBuilder;
  DFA dfa = dfaBuilder.compile(rule("{ [ a ] }", 6)->start);
  DfaGuard guard(dfa);
  EXPECT_EQ(dfa.start->getRuleIds(), QList<int>{6});
}

TEST_F(SubsetTest, TwoRulesOnOneWordShareTheLink) {
  DfaBuilder dfaBuilder(registry);
  NfaStateSet start;
  start.add(rule("{ hello }", 2)->start);
  start.add(rule("{ hello }", 1)->start);
  DFA dfa = dfaBuilder.build(start);
  DfaGuard guard(dfa);
  ASSERT_EQ(dfa.start->getLinkCount(), 1);
  EXPECT_EQ(dfa.start->getLink(0)->target->getRuleIds(), (QList<int>{2, 1}));
  // Each state is registered once with each rule that passes through it.
  EXPECT_EQ(registry->nodesOf(1), (QList<DfaNode*>{dfa.start, dfa.start->getLink(0)->target}));
  EXPECT_EQ(registry->nodesOf(2), registry->nodesOf(1));
  EXPECT_EQ(registry->calls.size(), 4);
}

TEST_F(SubsetTest, StatesArePassedThroughOrAccepted) {
  DfaBuilder dfaBuilder(registry);
  NfaStateSet start;
  start.add(rule("{ a b }", 3)->start);
  start.add(rule("{ a }", 8)->start);
  DFA dfa = dfaBuilder.build(start);
  DfaGuard guard(dfa);
  DfaNode* afterA = dfa.start->getLink(0)->target;
  EXPECT_EQ(afterA->getRuleIds(), QList<int>{8});
  EXPECT_TRUE(registry->nodesOf(3).contains(afterA));
  EXPECT_TRUE(registry->nodesOf(8).contains(afterA));
}

TEST_F(SubsetTest, RepetitionOfTheSameWordBecomesALoop) {
  DfaBuilder dfaBuilder;
  // One word followed by the same word zero or more times.
  NFA* nfa = owner.keep(new NFA(pool.word("w"), 1));
  NFA more(pool.word("w"), 1);
  more.repeat();
  nfa->append(more);
  nfa->close();
  DFA dfa = dfaBuilder.compile(nfa->start);
  DfaGuard guard(dfa);
  EXPECT_EQ(dfa.toString(), "0 --(w)--> 1\n1 --(w)--> 1\n");
}

TEST_F(SubsetTest, EqualButDistinctElementsGetSeparateLinks) {
  DlgWord first("same"), second("same");
  ASSERT_TRUE(first == second);
  NfaStateSet start;
  NFA one(&first, 1), two(&second, 1);
  one.close();
  two.close();
  start.add(one.start);
  start.add(two.start);
  DfaBuilder dfaBuilder;
  DFA dfa = dfaBuilder.build(start);
  EXPECT_EQ(dfa.start->getLinkCount(), 2);
  dfa.clear();
  one.clear();
  two.clear();
}

TEST_F(SubsetTest, CapturesBecomeLinkTables) {
  DfaBuilder dfaBuilder;
  NfaStateSet start;
  NFA* captured = rule("{ a _b }", 5);
  start.add(captured->start);
  start.add(rule("{ a c }", 6)->start);
  DFA dfa = dfaBuilder.build(start);
  DfaGuard guard(dfa);
  EXPECT_TRUE(dfa.start->getLink(0)->edge.getVariables().isEmpty());
  DfaNode* afterA = dfa.start->getLink(0)->target;
  EXPECT_EQ(afterA->getLink(0)->edge.getVariables(), (CaptureTable{{5, 1}}));
  EXPECT_TRUE(afterA->getLink(1)->edge.getVariables().isEmpty());
}

TEST_F(SubsetTest, BuilderWithoutRegistryBuildsTheSameAutomaton) {
  NFA* nfa = rule("{ ( a b ) * [ c ] }", 1);
  DfaBuilder registering(registry), silent;
  DFA one = registering.compile(nfa->start);
  DFA two = silent.compile(nfa->start);
  DfaGuard g1(one), g2(two);
  EXPECT_EQ(one.toVerboseString(), two.toVerboseString());
  EXPECT_TRUE(*one.start == *two.start);
  EXPECT_FALSE(registry->calls.isEmpty());
}

TEST_F(SubsetTest, TheListedStatesAreTheAutomatonsEachOnce) {
  // A caller that frees an automaton by the list its construction gave must
  // find every state in it once: loops, shared targets, optional parts, and
  // a construction too large for the tables kept per thread.
  QString longRule = "{";
  for (int i = 0; i < 2100; ++i) longRule += " w" + QString::number(i);
  longRule += " }";
  const QString streams[] = {"{ a }", "{ [ a ] }", "{ ( a b ) * [ c ] }", "{ R{ a b } ( c d ) [ e ] f }",
                             "{ ( a { b c } { b d } ) R( e f ) }", longRule};
  DfaBuilder dfaBuilder;
  std::vector<DfaNode*> made{nullptr};  // replaced, not added to
  for (const QString& stream : streams) {
    SCOPED_TRACE(stream.left(40).toStdString());
    NFA* nfa = rule(stream, 1);
    const DFA listed = dfaBuilder.compile(nfa->start, made);
    DFA walked = dfaBuilder.compile(nfa->start);
    DfaGuard guard(walked);
    EXPECT_EQ(listed.toVerboseString(), walked.toVerboseString());
    const QList<DfaNode*> reachable = listed.getSortedNodes();
    EXPECT_EQ(made.size(), static_cast<size_t>(reachable.size()));
    EXPECT_EQ(QSet<DfaNode*>(made.begin(), made.end()), QSet<DfaNode*>(reachable.begin(), reachable.end()));
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.front(), listed.start);
    for (DfaNode* node : made) delete node;  // under AddressSanitizer: none twice, none left
  }
  EXPECT_TRUE(dfaBuilder.compile(nullptr, made).isEmpty());
  EXPECT_TRUE(made.empty());
}

TEST_F(SubsetTest, ClosureKeepsVisitingOrderAndClearsFlags) {
  NFA* nfa = rule("{ [ a ] ( b [ c ] ) }", 1);
  NfaStateSet set;
  set.add(nfa->start);
  set.closure();
  QStringList order;
  for (NfaNode* node : set.nodes) order << (node->getElement() ? node->getElement()->getName() : "-");
  // Depth first, pre-order: the optional split, a, then the alternatives
  // split reached past a, b, the inner optional split, c, and the terminal.
  EXPECT_EQ(order, (QStringList{"-", "a", "-", "b", "-", "c", "-"}));
  for (NfaNode* node : set.getNodeSet()) EXPECT_FALSE(node->visited);
}

TEST_F(SubsetTest, LongEpsilonChainsNeedNoDeepRecursion) {
  // Two hundred thousand splits in a row before the word: far deeper than a
  // recursive closure could go.
  NFA* nfa = owner.keep(new NFA());
  auto* first = new NfaNodeSplit(1);
  nfa->start = first;
  NfaNodeSplit* last = first;
  for (int i = 0; i < 200000; ++i) {
    auto* next = new NfaNodeSplit(1);
    last->addNext(next);
    last = next;
  }
  auto* word = new NfaNodeBasic(1, pool.word("a"));
  last->addNext(word);
  word->setNext(new NfaNodeTerminal(1));
  DfaBuilder dfaBuilder;
  DFA dfa = dfaBuilder.compile(nfa->start);
  DfaGuard guard(dfa);
  EXPECT_EQ(dfa.toString(), "0 --(a)--> 1\n");
  EXPECT_TRUE(dfa.start->getLink(0)->target->isFinal());
}

TEST_F(SubsetTest, AConstructionIsTheSameWhateverWasBuiltBeforeIt) {
  // Constructions reuse their work tables: nothing of an earlier one (with
  // or without registry, or one large enough to give its tables back) may
  // show in a later automaton or its registrations.
  const auto build = [&](NfaNode* start) {
    auto recording = boost::make_shared<RecordingRegistry>();
    DfaBuilder dfaBuilder(recording);
    DFA dfa = dfaBuilder.compile(start);
    DfaGuard guard(dfa);
    const QList<DfaNode*> sorted = dfa.getSortedNodes();
    std::string out = dfa.toVerboseString();
    for (const auto& call : recording->calls)
      out += " " + std::to_string(call.first) + "@" + std::to_string(sorted.indexOf(call.second));
    return out;
  };
  NfaNode* small = rule("{ ( a b ) [ c ] ( b d ) * }", 4)->start;
  QString many = "{ (";
  for (int i = 0; i < 6000; ++i) many += QStringLiteral(" w%1").arg(i);
  many += " ) [ ( x y ) ] }";
  NfaNode* large = rule(many, 7)->start;
  NfaNode* loop = rule("{ z * z }", 2)->start;
  NfaNode* optional = rule("{ [ a ] }", 4)->start;
  const std::string alone = build(small);
  EXPECT_NE(alone.find(" 4@0"), std::string::npos);
  // Each round builds its rules, then the small one again.
  for (const std::vector<NfaNode*>& round : std::vector<std::vector<NfaNode*>>{
           {large, loop}, {optional}, {loop, optional}, {large}}) {
    for (NfaNode* earlier : round) build(earlier);
    EXPECT_EQ(build(small), alone);
  }
}

TEST_F(SubsetTest, LanguageAutomatonDoesNotDependOnRuleOrder) {
  QList<QPair<int, NfaNode*>> starts;
  const char* streams[] = {"{ a b }", "{ a * }", "{ ( b c ) }", "{ a [ b ] c }", "{ R{ c } }"};
  for (int i = 0; i < 5; ++i) starts.append(qMakePair(10 + i, rule(streams[i], 10 + i)->start));
  DfaBuilder dfaBuilder;
  DFA sorted = dfaBuilder.buildByRuleId(starts);
  std::reverse(starts.begin(), starts.end());
  std::swap(starts[1], starts[3]);
  DFA shuffled = dfaBuilder.buildByRuleId(starts);
  DfaGuard g1(sorted), g2(shuffled);
  EXPECT_EQ(sorted.toVerboseString(), shuffled.toVerboseString());
  EXPECT_EQ(sorted.start->getLink(0)->target->getRuleIds().size(), 0);
  EXPECT_TRUE(*sorted.start == *shuffled.start);
}

// Property: for random small patterns, the DFA and a direct simulation of the
// NFAs accept the same rules for every input of up to four elements.
namespace {

QSet<int> simulateDfa(const DFA& dfa, const QList<DlgElement*>& input) {
  DfaNode* node = dfa.start;
  for (DlgElement* element : input) {
    DfaNode* next = nullptr;
    for (const DfaLink& link : node->getLinks())
      if (link.edge.element == element) {
        EXPECT_EQ(next, nullptr) << "two links on one element";
        next = link.target;
      }
    if (!next) return QSet<int>();
    node = next;
  }
  const QList<int>& ids = node->getRuleIds();
  return QSet<int>(ids.begin(), ids.end());
}

}  // namespace

TEST_F(SubsetTest, DfaAcceptsWhatTheNfasAccept) {
  std::mt19937 random(20240611);
  QList<DlgElement*> alphabet{pool.word("a"), pool.word("b"), pool.word("c"), pool.wildcard()};
  for (int round = 0; round < 100; ++round) {
    QList<QPair<int, NfaNode*>> starts;
    QStringList patterns;
    const int rules = 1 + static_cast<int>(random() % 3);
    for (int r = 0; r < rules; ++r) {
      const QString pattern = "{ " + randomPattern(random, 0) + " " + randomPattern(random, 0) + " }";
      patterns << pattern;
      NFA* nfa = rule(pattern, r);
      if (nfa->start) starts.append(qMakePair(r, nfa->start));
    }
    DfaBuilder dfaBuilder;
    DFA dfa = dfaBuilder.buildByRuleId(starts);
    DfaGuard guard(dfa);
    QList<NfaNode*> nfaStarts;
    for (const auto& start : starts) nfaStarts.append(start.second);

    std::function<void(QList<DlgElement*>&)> check = [&](QList<DlgElement*>& input) {
      ASSERT_EQ(simulateDfa(dfa, input), simulateNfa(nfaStarts, input)) << patterns.join(" / ").toStdString();
      if (input.size() == 4) return;
      for (DlgElement* element : alphabet) {
        input.append(element);
        check(input);
        input.removeLast();
      }
    };
    QList<DlgElement*> input;
    check(input);
    if (HasFatalFailure()) return;
  }
}

// The builder works on a numbered copy of the automata; the plain
// construction below, written with NfaStateSet's own operations, is what it
// must build: the same states in the same order, the same accepted rule ids
// (duplicates included), the same links in the same order with the same
// capture tables, and the same states registered with each rule.
namespace {

struct PlainState {
  QList<int> ruleIds;
  QList<DlgElement*> elements;
  QList<int> targets;
  QList<CaptureTable> tables;
};

struct PlainAutomaton {
  std::vector<PlainState> states;
  std::map<int, std::vector<int>> registered;  // rule id -> states, in order
};

PlainAutomaton plainConstruction(NfaStateSet start) {
  PlainAutomaton result;
  std::vector<NfaStateSet> sets;
  std::map<std::vector<NfaNode*>, int> stateOf;
  auto addState = [&](const NfaStateSet& set) {
    stateOf.emplace(set.getNodeSet(), static_cast<int>(sets.size()));
    sets.push_back(set);
    result.states.push_back(PlainState{set.getRuleIds(), {}, {}, {}});
    QSet<int> rules;
    for (NfaNode* node : set.getNodeSet()) rules.insert(node->getRuleId());
    for (int rule : rules) result.registered[rule].push_back(static_cast<int>(sets.size()) - 1);
  };
  start.closure();
  addState(start);
  for (size_t i = 0; i < sets.size(); ++i) {
    QList<DlgElement*> elements;
    QHash<DlgElement*, NfaStateSet> targets;
    QHash<DlgElement*, CaptureTable> marks;
    sets[i].getTransitions(elements, targets, marks);
    for (DlgElement* element : elements) {
      NfaStateSet target = targets.value(element);
      target.closure();
      const auto found = stateOf.find(target.getNodeSet());
      const int index = found != stateOf.end() ? found->second : static_cast<int>(sets.size());
      if (found == stateOf.end()) addState(target);
      PlainState& state = result.states[i];
      state.elements.append(element);
      state.targets.append(index);
      state.tables.append(marks.value(element));
    }
  }
  return result;
}

// Compares a built automaton and its registrations with the plain one; the
// states of a built automaton are numbered in traversal order, which is the
// order they were created in.
void expectSameAutomaton(const DFA& dfa, const RecordingRegistry& registry, const PlainAutomaton& plain,
                         const std::string& what) {
  DfaDestroyer walk;
  dfa.traverse(walk);
  const QList<DfaNode*> nodes = walk.getNodes();
  ASSERT_EQ(nodes.size(), static_cast<int>(plain.states.size())) << what;
  for (int i = 0; i < nodes.size(); ++i) {
    const PlainState& expected = plain.states[static_cast<size_t>(i)];
    DfaNode* node = nodes.at(i);
    EXPECT_EQ(node->getRuleIds(), expected.ruleIds) << what << ", state " << i;
    ASSERT_EQ(node->getLinkCount(), expected.elements.size()) << what << ", state " << i;
    for (int l = 0; l < node->getLinkCount(); ++l) {
      const DfaLink* link = node->getLink(l);
      EXPECT_EQ(link->edge.element, expected.elements.at(l)) << what << ", state " << i << ", link " << l;
      EXPECT_EQ(nodes.indexOf(link->target), expected.targets.at(l)) << what << ", state " << i << ", link " << l;
      EXPECT_EQ(link->edge.variables, expected.tables.at(l)) << what << ", state " << i << ", link " << l;
    }
  }
  std::map<int, std::vector<int>> registered;
  for (const auto& call : registry.calls) registered[call.first].push_back(nodes.indexOf(call.second));
  EXPECT_EQ(registered, plain.registered) << what;
}

}  // namespace

TEST_F(SubsetTest, BuildsWhatThePlainConstructionBuilds) {
  std::mt19937 random(5150);
  for (int round = 0; round < 300; ++round) {
    QList<QPair<int, NfaNode*>> starts;
    QStringList patterns;
    // Every fourth round has more rules than the construction numbers
    // without a table.
    const int rules = 1 + static_cast<int>(random() % (round % 4 == 3 ? 16 : 6));
    for (int r = 0; r < rules; ++r) {
      const QString pattern = "{ " + randomPattern(random, 0, true) + " " + randomPattern(random, 0, true) + " }";
      // Few rule ids, so that some rules share an id.
      const int ruleId = static_cast<int>(random() % (round % 4 == 3 ? 12 : 4));
      patterns << pattern;
      starts.append(qMakePair(ruleId, rule(pattern, ruleId)->start));
    }
    auto recording = boost::make_shared<RecordingRegistry>();
    DfaBuilder dfaBuilder(recording);
    DFA dfa = dfaBuilder.buildByRuleId(starts);
    DfaGuard guard(dfa);
    std::stable_sort(starts.begin(), starts.end(),
                     [](const QPair<int, NfaNode*>& a, const QPair<int, NfaNode*>& b) { return a.first < b.first; });
    NfaStateSet start;
    for (const auto& entry : starts) start.add(entry.second);
    if (start.isEmpty()) continue;
    expectSameAutomaton(dfa, *recording, plainConstruction(start), patterns.join(" / ").toStdString());
    if (HasFailure()) return;
  }
}

TEST_F(SubsetTest, StartSetWithRepeatedAndInnerNodesIsClosedInPlace) {
  // The same start node twice, a node inside another rule's automaton, and
  // a terminal given directly: each keeps its place and its rule id as the
  // plain closure gives them.
  NFA* first = rule("{ a [ b ] c }", 3);
  NFA* second = rule("{ [ a ] }", 1);
  NfaNode* inner = first->start->getNext().value(0);
  NfaNode* terminal = nullptr;
  QList<NfaNode*> nodes;
  second->getNodes(nodes);
  for (NfaNode* node : nodes)
    if (node->isTerminal()) terminal = node;
  ASSERT_TRUE(inner && terminal);
  NfaStateSet start;
  for (NfaNode* node : {inner, first->start, second->start, terminal, first->start}) start.add(node);
  const NfaStateSet original = start;
  NfaStateSet plain = start;
  plain.closure();
  auto recording = boost::make_shared<RecordingRegistry>();
  DfaBuilder dfaBuilder(recording);
  DFA dfa = dfaBuilder.build(start);
  DfaGuard guard(dfa);
  EXPECT_EQ(start.getNodes(), plain.getNodes());
  EXPECT_EQ(start.getRuleIds(), plain.getRuleIds());
  EXPECT_EQ(dfa.start->getRuleIds(), (QList<int>{1, 1}));
  expectSameAutomaton(dfa, *recording, plainConstruction(original), "start set");
}
