/*
 * Tests DFA display, JSON and dot output, lexicon, variable propagation, node and edge equality,
 * and DfaGroup bookkeeping. Most tests build nodes by hand with the fixture's node helper and
 * words interned by ElementPool, wrap the start node in a DFA and call clear at the end, so every
 * node reachable from the start is released. The last test compiles NFAs with DfaBuilder and
 * checks, under the address sanitizer, that clearing a group and a separate DFA frees each node
 * once, even when two group entries share one automaton.
 */
#include <gtest/gtest.h>

#include "automaton_support.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfadestroyer.h"
#include "compiler/dfagroup.h"
#include "compiler/dfanode.h"
#include "compiler/nfastateset.h"
#include "xu/logstream.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

struct DfaTest : ::testing::Test {
  ElementPool pool;
  DlgElement* w(const char* text) { return pool.word(text); }
  // Returns a raw heap node that nothing in the fixture frees; each test must make it reachable
  // from a DFA it clears, as node({1}) is through the start's link in JsonOfTwoNodes.
  DfaNode* node(QList<int> ruleIds = {}) {
    auto* n = new DfaNode();
    n->setRuleIds(ruleIds);
    return n;
  }
};

}  // namespace

TEST_F(DfaTest, EmptyAutomatonGivesEmptyResults) {
  DFA dfa;
  xu::log::CapturingSink sink;
  EXPECT_FALSE(dfa.isActive());
  EXPECT_EQ(dfa.toString(), "");
  EXPECT_EQ(dfa.toJson(), "");
  EXPECT_TRUE(dfa.getLexicon().isEmpty());
  EXPECT_TRUE(dfa.getSortedNodes().isEmpty());
  dfa.propagateVariables(CaptureTable{{1, 2}});
  dfa.clear();
  EXPECT_TRUE(sink.records().empty());
  EXPECT_EQ(dfa.toDot("model"), "");
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Cannot generate a BNF from an empy model");
  EXPECT_EQ(records[1].text, "Try to load a top file, first");
  for (const auto& record : records) {
    EXPECT_EQ(record.level, 2);
    EXPECT_EQ(record.category, "Dialog.DFA");
    EXPECT_EQ(record.function, "ZE::Dialog::DFA::toDot");
  }
}

TEST_F(DfaTest, DisplayMarksActiveNodes) {
  DfaNode* start = node();
  DfaNode* end = node({1});
  start->addLink(w("hello"), end);
  DFA dfa(start);
  // Each link prints as "source --(element)--> target", with nodes numbered in display order.
  EXPECT_EQ(dfa.toString(), "0 --(hello)--> 1\n");
  start->setRuleActive(true);
  // Activity is shown per node: only the start, now active, is bracketed.
  EXPECT_EQ(dfa.toString(), "[0] --(hello)--> 1\n");
  end->setRuleActive(true);
  EXPECT_EQ(dfa.toString(), "[0] --(hello)--> [1]\n");
  EXPECT_TRUE(dfa.isActive());
  dfa.clear();
  EXPECT_TRUE(dfa.isEmpty());
}

TEST_F(DfaTest, ActiveCountMayGoNegative) {
  DfaNode n;
  // The count has no floor: 0 goes to -1, then true brings it back to 0, which is still inactive,
  // and a second true makes it 1 and active.
  n.setRuleActive(false);
  EXPECT_EQ(n.getActiveCount(), -1);
  n.setRuleActive(true);
  EXPECT_FALSE(n.isActive());
  n.setRuleActive(true);
  EXPECT_TRUE(n.isActive());
}

TEST_F(DfaTest, DisplayNumbersNodesWhereFirstReached) {
  // start -a-> A, start -b-> B, A -c-> B, B -w-> B
  DfaNode* start = node();
  DfaNode* a = node();
  DfaNode* b = node({2});
  start->addLink(w("a"), a);
  start->addLink(w("b"), b);
  a->addLink(w("c"), b);
  // The table is given out of id order; the verbose string lists it sorted by id, [1,-2] before
  // [2,3].
  b->addLink(w("w"), b, CaptureTable{{2, 3}, {1, -2}});
  DFA dfa(start);
  // Numbers follow first arrival: start 0, a 1, b 2; b keeps 2 when reached again from a and from
  // its own loop.
  EXPECT_EQ(dfa.toString(), "0 --(a)--> 1\n0 --(b)--> 2\n1 --(c)--> 2\n2 --(w)--> 2\n");
  EXPECT_EQ(dfa.toVerboseString(), "0 --(a)--> 1\n0 --(b)--> 2\n1 --(c)--> 2\n2 --(w [1,-2] [2,3])--> 2\n");
  EXPECT_EQ(dfa.getSortedNodes(), (QList<DfaNode*>{start, a, b}));
  dfa.clear();
}

TEST_F(DfaTest, SingleNodeWithoutLinksDisplaysNothing) {
  // A node with no links prints nothing, even when it accepts a rule; only links produce lines.
  DFA dfa(node({1}));
  EXPECT_EQ(dfa.toString(), "");
  dfa.clear();
  DfaNode* loop = node();
  loop->addLink(w("w"), loop);
  DFA looped(loop);
  EXPECT_EQ(looped.toString(), "0 --(w)--> 0\n");
  looped.clear();
}

TEST_F(DfaTest, JsonOfTwoNodes) {
  DfaNode* start = node();
  start->addLink(w("a"), node({1}));
  DFA dfa(start);
  EXPECT_EQ(dfa.toJson(),
            "{\n"
            "    \"nodes\": [\n"
            "        {\n"
            "            \"name\": \"0\",\n"
            "            \"group\": \"1\"\n"
            "        },\n"
            "        {\n"
            "            \"name\": \"1\",\n"
            "            \"group\": \"1\"\n"
            "        }\n"
            "    ],\n"
            "    \"links\": [\n"
            "        {\n"
            "            \"source\": \"0\",\n"
            "            \"target\": \"1\",\n"
            "            \"value\": \"4\"\n"
            "        }\n"
            "    ]\n"
            "}\n");
  // A non-empty model gives an empty digraph named "model" whatever name is passed.
  EXPECT_EQ(dfa.toDot("anything").toStdString(), "digraph model {\n}\n");
  dfa.clear();
}

TEST_F(DfaTest, JsonOfOneNodeAndOfALoop) {
  DFA single(node());
  // With no links, "links" is an empty string rather than an array.
  EXPECT_EQ(single.toJson(),
            "{\n"
            "    \"nodes\": [\n"
            "        {\n"
            "            \"name\": \"0\",\n"
            "            \"group\": \"1\"\n"
            "        }\n"
            "    ],\n"
            "    \"links\": \"\"\n"
            "}\n");
  EXPECT_EQ(single.toDot("x").toStdString(), "digraph model {\n}\n");
  // A link added after the DFA was made shows in the next toJson, so the output is computed from
  // the nodes on each call.
  single.start->addLink(w("w"), single.start);
  EXPECT_NE(single.toJson().find("\"source\": \"0\",\n            \"target\": \"0\""), std::string::npos);
  single.clear();
}

TEST_F(DfaTest, LexiconTakesWordsAndConceptWordsOnly) {
  // The concept's automaton carries c and leads back to the concept itself.
  DlgConcept* concept = pool.concept("letters");
  DfaNode* inner = node();
  DfaNode* innerEnd = node({1});
  inner->addLink(w("c"), innerEnd);
  innerEnd->addLink(concept, inner);
  concept->setDfa(DFA(inner));

  DfaNode* start = node();
  DfaNode* middle = node();
  start->addLink(w("a"), middle);
  start->addLink(pool.wildcard(), middle);
  middle->addLink(w("b"), node());
  middle->addLink(w("a"), start);
  middle->addLink(concept, start);
  middle->addLink(pool.unsatisfied("var"), start);
  middle->addLink(pool.silent("label"), start);
  DFA dfa(start);
  // c comes from the concept's automaton, whose link back to the concept forms a cycle the walk
  // has to stop at; the wildcard, the unsatisfied variable and the silent element add nothing.
  EXPECT_EQ(dfa.getLexicon(), (QSet<QString>{"a", "b", "c"}));
  dfa.clear();
}

TEST_F(DfaTest, PropagationReplacesEveryTable) {
  DfaNode* start = node();
  DfaNode* end = node({1});
  start->addLink(w("a"), end, CaptureTable{{7, 1}});
  start->addLink(w("b"), end);
  end->addLink(w("c"), start);
  DFA dfa(start);
  // An empty table leaves the existing ones; a non-empty one replaces the table on every link,
  // including b and c, which had none, while targets and elements stay.
  dfa.propagateVariables(CaptureTable());
  EXPECT_EQ(start->getLink(0)->edge.getVariables(), (CaptureTable{{7, 1}}));
  dfa.propagateVariables(CaptureTable{{3, 2}});
  for (DfaNode* n : {start, end})
    for (const DfaLink& link : n->getLinks()) EXPECT_EQ(link.edge.getVariables(), (CaptureTable{{3, 2}}));
  EXPECT_EQ(start->getLink(0)->target, end);
  EXPECT_EQ(start->getLink(0)->edge.getElement(), w("a"));
  dfa.clear();
}

TEST_F(DfaTest, EdgeEquality) {
  DfaEdge plain(w("a"));
  DfaEdge captured(w("a"), CaptureTable{{1, 2}});
  DfaEdge same(w("a"), CaptureTable{{1, 2}, {4, 1}});
  EXPECT_TRUE(plain == captured);  // ids only the other table holds are not examined
  EXPECT_FALSE(captured == plain);
  EXPECT_TRUE(captured == same);
  EXPECT_FALSE(DfaEdge(w("b")) == plain);
  EXPECT_FALSE(captured.hasWildcardVariables());
  // True only for a wildcard edge whose table is non-empty.
  EXPECT_TRUE(DfaEdge(pool.wildcard(), CaptureTable{{1, 1}}).hasWildcardVariables());
  EXPECT_FALSE(DfaEdge(pool.wildcard()).hasWildcardVariables());
}

TEST_F(DfaTest, NodeEqualityHandlesLoopsAndCycles) {
  auto cycle = [&](bool selfLoop) {
    DfaNode* x = node();
    DfaNode* y = node({1});
    x->addLink(w("a"), y);
    y->addLink(w("b"), selfLoop ? y : x);
    return DFA(x);
  };
  DFA one = cycle(false), two = cycle(false), three = cycle(true);
  EXPECT_TRUE(*one.start == *two.start);  // a two-node cycle ends
  EXPECT_FALSE(*one.start == *three.start);  // a loop matches only a loop
  // Activity is part of node equality, so otherwise identical cycles now differ.
  two.start->setRuleActive(true);
  EXPECT_FALSE(*one.start == *two.start);
  one.clear();
  two.clear();
  three.clear();
}

TEST_F(DfaTest, GroupTableAndActivity) {
  DfaGroup group;
  // Asking for an unknown id adds an empty entry, so the table grows from 0 to 1.
  EXPECT_TRUE(group.getDfa(4).isEmpty());
  EXPECT_EQ(group.getDfas().size(), 1);
  DFA first(node()), second(node());
  group.setDfa(2, first);
  group.setDfa(2, second);
  EXPECT_EQ(group.getDfa(2), second);
  // After being replaced by second, first is no longer held by the group and must be cleared here.
  first.clear();
  // Only the flag moves the count, one step per call: +1, +1, -1 gives 1, and the fresh group's
  // single false gives -1 whatever number is passed.
  group.onActivationChanged(true, "t", 1);
  group.onActivationChanged(true, "t", -1);
  group.onActivationChanged(false, "t", 1);
  EXPECT_EQ(group.getActiveCount(), 1);
  DfaGroup fresh;
  fresh.onActivationChanged(false, QString(), 3);
  EXPECT_EQ(fresh.getActiveCount(), -1);
  group.clear();
  EXPECT_TRUE(group.getDfas().isEmpty());
  fresh.clear();
}

TEST_F(DfaTest, BuildClearAndGroupClearFreeEveryNodeOnce) {
  // Run under the address sanitizer: a node freed twice or never fails it.
  NfaBuilder builder;
  NfaOwner owner;
  DfaBuilder dfaBuilder;
  DfaGroup group;
  for (int model = 0; model < 4; ++model) {
    // The four models compile the same stream into four separate automata stored under their model
    // ids.
    NFA* nfa = owner.keep(pool.build(builder, "{ ( hello hi ) * [ R{ there } ] }", model));
    group.setDfa(model, dfaBuilder.compile(nfa->start));
  }
  DFA shared = group.getDfa(1);
  group.setDfa(7, shared);  // two handles on one automaton
  group.getDfa(9);          // and an empty one
  // Not put in the group, so group.clear does not reach it and it is cleared on its own.
  DFA own = dfaBuilder.compile(owner.keep(pool.build(builder, "{ a * b }", 1))->start);
  own.clear();
  group.clear();
}
