/*
 * Tests for NfaInstantiator, which walks automata built from short pattern strings and turns each
 * walk into a rendered sentence, a list of output commands, or a list of element pointers. The
 * fixture's nfa() helper builds each automaton through the shared pool and builder, then passes it
 * through owner.keep before handing it to a walker. A walker carries state between calls: it
 * remembers which alternative comes next, and a copy keeps its own position while sharing the
 * automaton. Several tests fix the WalkRandom seed so that the @rand mode repeats from run to run.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "../compiler/automaton_support.h"
#include "compiler/dfabuilder.h"
#include "generation/nfainstantiator.h"
#include "generation/walkrandom.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

// Gives every test its own pool, builder and owner, so elements and automata never leak from one
// test to the next.
struct NfaWalkerTest : ::testing::Test {
  ElementPool pool;
  NfaOwner owner;
  NfaBuilder builder;

  // Clears the seed that a test such as the @rand one sets, so that a fixed seed cannot carry over
  // into later tests.
  ~NfaWalkerTest() override { WalkRandom::clearFixedSeed(); }

  NFA* nfa(const QString& stream) { return owner.keep(pool.build(builder, stream, 1)); }
};

// Each call starts from a fresh empty string, because generateSentence leaves its text untouched
// when nothing can be produced.
QStringList sentences(NfaInstantiator& walker, int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) {
    QString text;
    walker.generateSentence(text, false);
    out << text;
  }
  return out;
}

}  // namespace

// The two alternatives are taken in turn, so the third call wraps around to b again.
TEST_F(NfaWalkerTest, AlternativesRotateInOrder) {
  NfaInstantiator walker(nfa("{ a ( b c ) }"));
  EXPECT_EQ(sentences(walker, 3), (QStringList{"a b", "a c", "a b"}));
}

TEST_F(NfaWalkerTest, FirstModeTakesTheFirstAlternativeThatCanBeProduced) {
  NfaInstantiator walker(nfa("{ a @first ( b c ) }"));
  EXPECT_EQ(sentences(walker, 3), (QStringList{"a b", "a b", "a b"}));
  // The first branch cannot be produced here, so @first settles on c on every call.
  NfaInstantiator blocked(nfa("{ a @first ( { b !var } c ) }"));
  EXPECT_EQ(sentences(blocked, 3), (QStringList{"a c", "a c", "a c"}));
}

// Each group of four sentences, once sorted, covers all four words, so no alternative repeats
// until the whole cycle has been used.
TEST_F(NfaWalkerTest, RandModeUsesEveryAlternativeOncePerCycle) {
  WalkRandom::setFixedSeed(99);
  NfaInstantiator walker(nfa("{ a @rand ( b c d e ) }"));
  for (int cycle = 0; cycle < 4; ++cycle) {
    QStringList got = sentences(walker, 4);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{"a b", "a c", "a d", "a e"})) << cycle;
  }
}

TEST_F(NfaWalkerTest, NothingProducibleFailsWithAnEmptyList) {
  NfaInstantiator walker(nfa("{ ( !v1 !v2 ) }"));
  // Seeded with one command to show that a failed instantiate empties the list rather than
  // appending to it.
  QList<OutputCommand> out{OutputCommand(1, QString("before"))};
  EXPECT_FALSE(walker.instantiate(out, true));
  EXPECT_TRUE(out.isEmpty());
  QString text = "kept";
  walker.generateSentence(text, false);
  EXPECT_EQ(text, "kept");
}

TEST_F(NfaWalkerTest, RepetitionsAreProducedOnce) {
  NfaInstantiator wildcard(nfa("{ a * }"));
  // The wildcard renders as "<...>" and its loop is taken only once, so the walk ends.
  EXPECT_EQ(sentences(wildcard, 2), (QStringList{"a <...>", "a <...>"}));
  // The copies of a repeated group keep their loop edges marked, so a walk
  // through a copied wildcard ends too.
  NfaInstantiator copies(nfa("{ R{ x * } }"));
  QString text;
  copies.generateSentence(text, false);
  // Only the prefix is checked, because the repeated group may add more after the first copy.
  EXPECT_TRUE(text.startsWith("x <...>"));
}

TEST_F(NfaWalkerTest, ConceptsAreProducedThroughTheirAutomaton) {
  DfaBuilder dfaBuilder;
  // Gives the concept greet an automaton with the alternatives hi and hello, which the walker then
  // expands in place of ~greet.
  dfaBuilder.compileConcept(nfa("{ ( hi hello ) }"), pool.concept("greet"));
  NfaInstantiator walker(nfa("{ ~greet there }"));
  QList<OutputCommand> out;
  ASSERT_TRUE(walker.instantiate(out, false));
  // The concept's marker command (type 3, named greet) comes first, followed by one command for
  // each produced word.
  ASSERT_EQ(out.size(), 3);
  EXPECT_EQ(out.at(0).getType(), 3);
  EXPECT_EQ(out.at(0).getArgument(0), "greet");
  EXPECT_EQ(out.at(1).getArgument(0), "hi");
  EXPECT_EQ(out.at(2).getArgument(0), "there");
  // The instantiate above already used hi, so the rotation inside the concept goes on with hello
  // and then wraps back to hi.
  EXPECT_EQ(sentences(walker, 2), (QStringList{"hello there", "hi there"}));
}

TEST_F(NfaWalkerTest, RenderingGluesApostrophesHyphensAndColons) {
  for (const auto& row : {std::make_pair("{ l ' homme }", "l'homme"), std::make_pair("{ a - t - il }", "a-t-il"),
                          std::make_pair("{ 10 : 30 }", "10:30")}) {
    NfaInstantiator walker(nfa(row.first));
    QString text;
    walker.generateSentence(text, false);
    EXPECT_EQ(text, row.second);
  }
}

// A label alone produces no words, so instantiate fails and no scope command is added; with a
// word, a second command of type 42 marks the scope.
TEST_F(NfaWalkerTest, ScopeIsMarkedOnlyAfterOutput) {
  NfaInstantiator silent(nfa("{ %label }"));
  QList<OutputCommand> out;
  EXPECT_FALSE(silent.instantiate(out, true));
  EXPECT_TRUE(out.isEmpty());
  NfaInstantiator words(nfa("{ a }"));
  ASSERT_TRUE(words.instantiate(out, true));
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out.at(1).getType(), 42);
  EXPECT_EQ(out.at(1).getArgument(0), "scope");
}

// The test clears path before each call; after the two paths, the call returns false and leaves
// path empty.
TEST_F(NfaWalkerTest, EnumerationListsEveryPathThenStops) {
  NfaInstantiator walker(nfa("{ a ( b c ) }"));
  QList<DlgElement*> path;
  ASSERT_TRUE(walker.enumerateNext(path));
  EXPECT_EQ(path, (QList<DlgElement*>{pool.word("a"), pool.word("b")}));
  path.clear();
  ASSERT_TRUE(walker.enumerateNext(path));
  EXPECT_EQ(path, (QList<DlgElement*>{pool.word("a"), pool.word("c")}));
  path.clear();
  EXPECT_FALSE(walker.enumerateNext(path));
  EXPECT_TRUE(path.isEmpty());
}

// The cap of 100 turns an enumeration that never ends into a failed check instead of a hang; the
// wildcard shows up once in each path.
TEST_F(NfaWalkerTest, EnumerationStopsAtLoopBackEdges) {
  NfaInstantiator walker(nfa("{ hello * ( you me ) }"));
  QList<QList<DlgElement*>> paths;
  QList<DlgElement*> path;
  while (paths.size() < 100 && walker.enumerateNext(path)) {
    paths.append(path);
    path.clear();
  }
  DlgElement* any = pool.wildcard();
  EXPECT_EQ(paths, (QList<QList<DlgElement*>>{{pool.word("hello"), any, pool.word("you")},
                                              {pool.word("hello"), any, pool.word("me")}}));
}

// A default-constructed walker has no automaton, so every operation fails or returns empty.
TEST_F(NfaWalkerTest, WithoutAutomatonAndAfterDeletion) {
  NfaInstantiator idle;
  QList<OutputCommand> out;
  EXPECT_FALSE(idle.instantiate(out, true));
  QList<DlgElement*> path;
  EXPECT_FALSE(idle.enumerateNext(path));
  EXPECT_EQ(idle.toString(), "");
  NfaBuilder local;
  // This automaton is not passed through the fixture's owner, so it is the walker's deleteNfa that
  // frees it.
  NfaInstantiator owner(pool.build(local, "{ a b }", 1));
  EXPECT_EQ(owner.toString(), "0 --(a)--> 1\n1 --(b)--> 2\n");
  owner.deleteNfa();
  EXPECT_EQ(owner.getNfa(), nullptr);
  owner.deleteNfa();  // a second call frees nothing again
  EXPECT_FALSE(owner.instantiate(out, false));
  EXPECT_FALSE(owner == idle);
  EXPECT_TRUE(owner == owner);
}

// The copy shares the automaton pointer but not the rotation: walker has used a, the copy goes on
// with b and c, and walker on its own still moves on to b.
TEST_F(NfaWalkerTest, CopiesShareTheAutomatonAndContinueApart) {
  NfaInstantiator walker(nfa("{ ( a b c ) }"));
  EXPECT_EQ(sentences(walker, 1), QStringList{"a"});
  NfaInstantiator copy = walker;
  EXPECT_EQ(copy.getNfa(), walker.getNfa());
  EXPECT_EQ(sentences(copy, 2), (QStringList{"b", "c"}));
  EXPECT_EQ(sentences(walker, 1), QStringList{"b"});
}
