/*
 * Checks the nondeterministic automata of the dialog compiler: one-element automata, optional and
 * repeated pieces, closing, cloning, marks and the lexicon. It then runs a table of builder
 * streams whose NFA text and compiled DFA text must match exactly. The fixture's element pool
 * turns word text into elements and streams into automata through an NfaBuilder, and each built
 * automaton is handed to an NfaOwner through keep. Tests that compile a DFA walk its states and
 * clear it themselves at the end. The same table also drives a reuse test, which compares one
 * long-lived builder with fresh ones.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "automaton_support.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfanode.h"
#include "compiler/nfanode.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

// Each test gets a fresh pool and owner; a() and b() look up the word elements for a and b in that
// pool.
struct NfaTest : ::testing::Test {
  ElementPool pool;
  NfaOwner owner;
  DlgElement* a() { return pool.word("a"); }
  DlgElement* b() { return pool.word("b"); }
};

// Returns the nodes in getNodes order. The tests index this list in step with the node numbers
// that toString prints, so they rely on that order being stable.
QList<NfaNode*> nodesOf(const NFA& nfa) {
  QList<NfaNode*> nodes;
  nfa.getNodes(nodes);
  return nodes;
}

}  // namespace

// A one-element automaton has one node, which is both its start and its only open end. toString
// prints the missing target as an empty field after the arrow.
TEST_F(NfaTest, OneElementAutomatonIsOneOpenNode) {
  NFA nfa(a(), 7);
  EXPECT_EQ(nfa.getRuleId(), 7);
  ASSERT_EQ(nfa.ends.size(), 1);
  EXPECT_EQ(nfa.ends.first(), nfa.start);
  EXPECT_EQ(nfa.toString(), "0 --(a)--> \n");
  // An open basic node lists its missing successor as null.
  EXPECT_EQ(nfa.start->getNext(), QList<NfaNode*>{nullptr});
  nfa.clear();
  EXPECT_TRUE(nfa.isEmpty());
}

// A default NFA has no start node. Every query gives an empty or neutral answer, setMark is
// ignored so getMark stays 0, and close and clear must not create any node.
TEST_F(NfaTest, EmptyAutomatonAnswersNeutrally) {
  NFA nfa;
  QStringList words;
  nfa.getLexicon(words);
  EXPECT_TRUE(nodesOf(nfa).isEmpty());
  EXPECT_TRUE(words.isEmpty());
  EXPECT_EQ(nfa.toString(), "");
  EXPECT_EQ(nfa.getRuleId(), -1);
  nfa.setMark(3);
  EXPECT_EQ(nfa.getMark(), 0);
  nfa.close();
  EXPECT_TRUE(nfa.isEmpty());
  nfa.clear();
}

// createOptional puts a split in front of the piece. The split reaches the piece and an open slot,
// shown as null, and both the piece and the split are open ends. Appending b fills every open end,
// so the split's null becomes b's start, the piece also points to b, and b alone is left open.
TEST_F(NfaTest, OptionalConnectsBothWaysToWhatFollows) {
  NFA piece(a(), 1);
  NFA* optional = NFA::createOptional({&piece}, 1);
  owner.keep(optional);
  EXPECT_EQ(optional->start->getNext(), (QList<NfaNode*>{piece.start, nullptr}));
  EXPECT_EQ(optional->ends, (QList<NfaNode*>{piece.start, optional->start}));
  NFA next(b(), 1);
  optional->append(next);
  EXPECT_EQ(optional->start->getNext(), (QList<NfaNode*>{piece.start, next.start}));
  EXPECT_EQ(piece.start->getNext(), QList<NfaNode*>{next.start});
  EXPECT_EQ(optional->ends, QList<NfaNode*>{next.start});
}

// repeat turns the word into a loop. Split 0 leads into the looping copy at 1 and out through an
// open slot. toString draws the copy's edge back to 0 with a reversed arrow, labelled with the
// repeated word.
TEST_F(NfaTest, RepeatDrawsTheLoopEdgeBackwards) {
  NFA* nfa = owner.keep(new NFA(pool.word("w"), 1));
  nfa->repeat();
  EXPECT_EQ(nfa->toString(), "0 --()--> 1\n0 --()--> \n0 <--(w)-- 1\n");
  EXPECT_TRUE(nodesOf(*nfa).at(1)->isLoop());
}

// close appends a terminal only where there are open ends. The first call brings the count to 2;
// the second finds no open end, so the count stays 2.
TEST_F(NfaTest, CloseWithoutOpenEndsCreatesNoTerminal) {
  NFA* nfa = owner.keep(new NFA(a(), 1));
  nfa->close();
  EXPECT_EQ(nodesOf(*nfa).size(), 2);
  nfa->close();
  EXPECT_EQ(nodesOf(*nfa).size(), 2);
}

// The stream captures a and follows it with a wildcard, which the builder turns into a wildcard
// node plus a looping wildcard after a split. The original holds one node more than the copy,
// because clone drops the terminal. Every other node keeps its element and loop flag, but takes
// the new rule id 9 and mark 0.
TEST_F(NfaTest, CloneLeavesTerminalsOutAndKeepsLoopFlags) {
  NfaBuilder builder;
  NFA* original = owner.keep(pool.build(builder, "{ _a * }", 3));
  NFA* copy = owner.keep(original->clone(9));
  const QList<NfaNode*> before = nodesOf(*original);
  const QList<NfaNode*> after = nodesOf(*copy);
  ASSERT_EQ(after.size(), before.size() - 1);
  for (int i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after.at(i)->getRuleId(), 9);
    EXPECT_EQ(after.at(i)->getMark(), 0);
    EXPECT_EQ(after.at(i)->isLoop(), before.at(i)->isLoop()) << i;
    EXPECT_EQ(after.at(i)->getElement(), before.at(i)->getElement());
  }
  // The split that led to the terminal is the open end again.
  ASSERT_EQ(copy->ends.size(), 1);
  EXPECT_EQ(copy->ends.first(), after.at(2));
  EXPECT_EQ(copy->toString(), "0 --(a)--> 1\n1 --(*)--> 2\n2 --()--> 3\n2 --()--> \n2 <--(*)-- 3\n");
}

// A terminal node keeps no successors: setNext and addNext both leave its list empty, and clone
// returns null.
TEST_F(NfaTest, TerminalNodesIgnoreSuccessorsAndHaveNoClone) {
  NfaNodeTerminal terminal(1);
  NfaNodeBasic other(1, a());
  terminal.setNext(&other);
  terminal.addNext(&other);
  EXPECT_TRUE(terminal.getNext().isEmpty());
  EXPECT_EQ(terminal.clone(2), nullptr);
}

// The mark must reach the nodes inside the nested alternatives group as well, not only the start
// node.
TEST_F(NfaTest, SetMarkReachesEveryNode) {
  NfaBuilder builder;
  NFA* nfa = owner.keep(pool.build(builder, "{ a ( b a ) }", 1));
  nfa->setMark(3);
  EXPECT_EQ(nfa->getMark(), 3);
  for (NfaNode* node : nodesOf(*nfa)) EXPECT_EQ(node->getMark(), 3);
}

// The concept body is compiled into the concept first, so that ~things in the second stream can
// list c through it. Expected lexicon: a once although it appears in three places, b, and c from
// the concept; the wildcard adds no word.
TEST_F(NfaTest, LexiconListsEachWordOnceAndConceptWords) {
  // The concept's own automaton carries c and a.
  NfaBuilder builder;
  NFA* body = owner.keep(pool.build(builder, "{ ( c a ) }", 2));
  DfaBuilder dfaBuilder;
  dfaBuilder.compileConcept(body, pool.concept("things"));
  NFA* nfa = owner.keep(pool.build(builder, "{ a b * a ~things }", 1));
  QStringList words;
  nfa->getLexicon(words);
  EXPECT_EQ(words, (QStringList{"a", "b", "c"}));
}

// Builder streams with their exact NFA and DFA texts.
struct StreamCase {
  // name becomes the instance suffix through the name generator of the instantiation, so each row
  // needs a unique name that is a valid identifier.
  const char* name;
  const char* stream;
  const char* nfa;
  const char* dfa;
};

// Failure messages show the stream, not the bytes of the case.
void PrintTo(const StreamCase& row, std::ostream* out) { *out << row.name << " \"" << row.stream << "\""; }

class BuilderStreams : public ::testing::TestWithParam<StreamCase> {};

// Each row is built as rule 4 and printed as NFA text. It is then compiled from its start node and
// printed in the DFA's verbose form. The DFA is cleared at the end because the test holds it by
// value.
TEST_P(BuilderStreams, GiveExactTexts) {
  ElementPool pool;
  NfaBuilder builder;
  NfaOwner owner;
  NFA* nfa = owner.keep(pool.build(builder, GetParam().stream, 4));
  EXPECT_EQ(nfa->toString(), GetParam().nfa);
  DfaBuilder dfaBuilder;
  DFA dfa = dfaBuilder.compile(nfa->start);
  EXPECT_EQ(dfa.toVerboseString(), GetParam().dfa);
  dfa.clear();
}

// Gives the NFA text of R{ a }: one a, then nine optional further copies. For k = 1, split 1 goes
// to copy 2 or skips to 3, and copy 2 reads a into 3. The last round, k = 9, ends at node 19, so
// one to ten a's lead to the end.
std::string repeatedNfa() {
  std::string text = "0 --(a)--> 1\n";
  for (int k = 1; k <= 9; ++k) {
    const std::string split = std::to_string(2 * k - 1), copy = std::to_string(2 * k),
                      next = std::to_string(2 * k + 1);
    text += split + " --()--> " + copy + "\n" + split + " --()--> " + next + "\n" + copy + " --(a)--> " + next + "\n";
  }
  return text;
}

// Gives a straight DFA chain of a-edges from state 0 to state length. chainDfa(10) is the DFA of
// R{ a }, with states 0 to 10.
std::string chainDfa(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += std::to_string(i) + " --(a)--> " + std::to_string(i + 1) + "\n";
  return text;
}

// These are built during static initialization, before the table below that points at their c_str
// buffers. The buffers stay valid for the whole run.
const std::string kRepeatedNfa = repeatedNfa();
const std::string kTenA = chainDfa(10);

// Rows hold name, stream, NFA text and DFA text. In the DFA, alternatives converge on one target,
// an optional skip merges with the word after it, and a wildcard becomes a self-loop on the state
// it reaches.
const StreamCase kStreamCases[] = {
        StreamCase{"Sequence", "{ a b c }", "0 --(a)--> 1\n1 --(b)--> 2\n2 --(c)--> 3\n",
                   "0 --(a)--> 1\n1 --(b)--> 2\n2 --(c)--> 3\n"},
        StreamCase{"Alternatives", "( a b )", "0 --()--> 1\n0 --()--> 2\n1 --(a)--> 3\n2 --(b)--> 3\n",
                   "0 --(a)--> 1\n0 --(b)--> 1\n"},
        StreamCase{"Optional", "{ [ a ] b }", "0 --()--> 1\n0 --()--> 2\n1 --(a)--> 2\n2 --(b)--> 3\n",
                   "0 --(a)--> 1\n0 --(b)--> 2\n1 --(b)--> 2\n"},
        StreamCase{"Wildcard", "{ * }", "0 --(*)--> 1\n1 --()--> 2\n1 --()--> 3\n1 <--(*)-- 2\n",
                   "0 --(*)--> 1\n1 --(*)--> 1\n"},
        StreamCase{"WordThenWildcard", "{ hello * }",
                   "0 --(hello)--> 1\n1 --(*)--> 2\n2 --()--> 3\n2 --()--> 4\n2 <--(*)-- 3\n",
                   "0 --(hello)--> 1\n1 --(*)--> 2\n2 --(*)--> 2\n"},
        // Two words on one element object share one link.
        StreamCase{"SharedFirstWord", "( { a b } { a c } )",
                   "0 --()--> 1\n0 --()--> 2\n1 --(a)--> 3\n2 --(a)--> 4\n3 --(b)--> 5\n4 --(c)--> 5\n",
                   "0 --(a)--> 1\n1 --(b)--> 2\n1 --(c)--> 2\n"},
        StreamCase{"RepeatedGroup", "{ R{ a } }", kRepeatedNfa.c_str(), kTenA.c_str()},
        StreamCase{"CapturedWordAndGroup", "{ _a _{ b c } }", "0 --(a)--> 1\n1 --(b)--> 2\n2 --(c)--> 3\n",
                   "0 --(a [4,1])--> 1\n1 --(b [4,2])--> 2\n2 --(c [4,2])--> 3\n"},
        // A group's mark replaces the marks inside it.
        StreamCase{"GroupMarkOverridesInner", "{ _{ _a b } }", "0 --(a)--> 1\n1 --(b)--> 2\n",
                   "0 --(a [4,1])--> 1\n1 --(b [4,1])--> 2\n"},
        StreamCase{"CapturedWildcard", "{ _* b }",
                   "0 --(*)--> 1\n1 --()--> 2\n1 --()--> 3\n1 <--(*)-- 2\n3 --(b)--> 4\n",
                   "0 --(* [4,1])--> 1\n1 --(* [4,1])--> 1\n1 --(b)--> 2\n"},
        // An empty alternatives group matches nothing; an empty optional group
        // only the empty input; an empty sequence adds nothing.
        StreamCase{"EmptyAlternatives", "{ ( ) }", "", ""},
        StreamCase{"EmptyOptional", "{ [ ] }", "0 --()--> 1\n", ""},
        StreamCase{"EmptySequence", "{ { } }", "", ""}, StreamCase{"EmptyOuterGroup", "{ }", "", ""},
        // Nothing follows a part that matches nothing (and what stood there is
        // freed: the sanitizer build checks it).
        StreamCase{"DeadEndThenWord", "{ ( ) b }", "", ""},
        StreamCase{"WordDeadEndWords", "{ a ( ) b c }", "0 --(a)--> 1\n", "0 --(a)--> 1\n"},
        StreamCase{"RepeatedDeadEnd", "{ R( ) }", "", ""}};

// Names each instance after its row, so a failure shows as
// Table/BuilderStreams.GiveExactTexts/Sequence and so on.
INSTANTIATE_TEST_SUITE_P(Table, BuilderStreams, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// One builder runs every stream of the table, and a stream mixing them, twice
// over: the piece and marker handles it keeps from build to build (with their
// end lists) carry nothing of one automaton into the next.
TEST(BuilderReuse, EachBuildIsWhatAFreshBuilderGives) {
  ElementPool pool;
  NfaOwner owner;
  NfaBuilder reused;
  std::vector<std::string> streams;
  for (const StreamCase& row : kStreamCases) streams.push_back(row.stream);
  // The mixed stream nests alternatives, optional, repeated and captured groups, with a dead end
  // inside a captured group. Leftovers of any kind would then show up in a later build.
  streams.push_back("{ ( a { b c } [ d ] ) _[ e f { a b } ] R{ g h } _{ ( ) } * _( a b ) R[ c ] }");
  // The second round runs the whole list again after the mixed stream, so state left behind by
  // that stream is checked too.
  for (int round = 0; round < 2; ++round)
    for (const std::string& stream : streams) {
      NfaBuilder fresh;
      const QString text = QString::fromStdString(stream);
      NFA* expected = owner.keep(pool.build(fresh, text, 4));
      NFA* got = owner.keep(pool.build(reused, text, 4));
      EXPECT_EQ(got->toString(), expected->toString()) << stream;
      DfaBuilder dfaBuilder;
      DFA expectedDfa = dfaBuilder.compile(expected->start);
      // Both automata are compiled by one DfaBuilder and compared as verbose text, which also
      // compares the bracketed additions on captured edges.
      DFA gotDfa = dfaBuilder.compile(got->start);
      EXPECT_EQ(gotDfa.toVerboseString(), expectedDfa.toVerboseString()) << stream;
      expectedDfa.clear();
      gotDfa.clear();
    }
}

// The DFA of R{ a } is a chain. The start is not final, and each of the ten a-edges leads to a
// final state. The tenth state has no link, so an eleventh a is rejected.
TEST_F(NfaTest, RepeatedGroupAcceptsOneToTenOccurrences) {
  NfaBuilder builder;
  NFA* nfa = owner.keep(pool.build(builder, "{ R{ a } }", 1));
  DfaBuilder dfaBuilder;
  DFA dfa = dfaBuilder.compile(nfa->start);
  DfaNode* node = dfa.start;
  EXPECT_FALSE(node->isFinal());
  for (int count = 1; count <= 10; ++count) {
    ASSERT_EQ(node->getLinkCount(), 1) << count;
    node = node->getLink(0)->target;
    EXPECT_TRUE(node->isFinal()) << count;
  }
  EXPECT_EQ(node->getLinkCount(), 0);
  dfa.clear();
}

// The b edge and the tenth a reach the same state, 2, since neither leaves anything to read. State
// 1, after the first a, stays separate because more a's may follow.
TEST_F(NfaTest, RepeatedGroupAmongAlternativesStaysOneToTen) {
  NfaBuilder builder;
  NFA* nfa = owner.keep(pool.build(builder, "{ ( R{ a } b ) }", 1));
  DfaBuilder dfaBuilder;
  DFA dfa = dfaBuilder.compile(nfa->start);
  // Never the empty input, and the ten occurrences are still one path.
  EXPECT_FALSE(dfa.start->isFinal());
  EXPECT_EQ(dfa.toString(), "0 --(a)--> 1\n0 --(b)--> 2\n" + std::string("1 --(a)--> 3\n") +
                                "3 --(a)--> 4\n4 --(a)--> 5\n5 --(a)--> 6\n6 --(a)--> 7\n7 --(a)--> 8\n" +
                                "8 --(a)--> 9\n9 --(a)--> 10\n10 --(a)--> 2\n");
  dfa.clear();
}

// After b the state is already final, because the optional may be empty. The loop then follows the
// chain while a state has exactly one link, counting ten a's and checking that each state is
// final.
TEST_F(NfaTest, RepeatedOptionalGroupAcceptsEmptyOrOneToTen) {
  NfaBuilder builder;
  NFA* nfa = owner.keep(pool.build(builder, "{ b R[ a ] }", 1));
  DfaBuilder dfaBuilder;
  DFA dfa = dfaBuilder.compile(nfa->start);
  DfaNode* node = dfa.start->getLink(0)->target;  // after b
  int as = 0;
  while (node->getLinkCount() == 1) {
    EXPECT_TRUE(node->isFinal());
    node = node->getLink(0)->target;
    ++as;
  }
  EXPECT_TRUE(node->isFinal());
  EXPECT_EQ(as, 10);
  dfa.clear();
}

// The stream holds 130 captured words, _a0 to _a129. Marks run from 1 on the first node up to 127
// on the 127th node, index 126. The 128th node is expected to carry a mark of 0 or less.
TEST_F(NfaTest, MarksAreNumberedPerBuildAndStopAt127) {
  NfaBuilder builder;
  QString stream = "{";
  for (int i = 0; i < 130; ++i) stream += " _a" + QString::number(i);
  stream += " }";
  NFA* nfa = owner.keep(pool.build(builder, stream, 1));
  const QList<NfaNode*> nodes = nodesOf(*nfa);
  EXPECT_EQ(nodes.at(0)->getMark(), 1);
  EXPECT_EQ(nodes.at(126)->getMark(), 127);
  EXPECT_LE(nodes.at(127)->getMark(), 0);  // the 128th is not captured
  // A new build starts again at 1.
  NFA* second = owner.keep(pool.build(builder, "{ b _c }", 2));
  EXPECT_EQ(nodesOf(*second).at(1)->getMark(), 1);
}

// build takes a list of alternatives, each a sequence of elements. An empty list gives null. A
// single alternative still gets a split at node 0. With two alternatives, both paths end on node
// 4, after a b.
TEST_F(NfaTest, BuildOfAlternativeLists) {
  NfaBuilder builder;
  EXPECT_EQ(builder.build({}, 1), nullptr);
  NFA* one = owner.keep(builder.build({{a()}}, 5));
  EXPECT_EQ(one->toString(), "0 --()--> 1\n1 --(a)--> 2\n");
  EXPECT_EQ(one->getRuleId(), 5);
  NFA* two = owner.keep(builder.build({{a(), b()}, {b()}}, 5));
  EXPECT_EQ(two->toString(), "0 --()--> 1\n0 --()--> 2\n1 --(a)--> 3\n2 --(b)--> 4\n3 --(b)--> 4\n");
}

// Closing calls with no matching opening must stop at the bottom of the builder's stack. Here
// closeAlternative yields empty alternatives, closeOptional wraps them, a follows, and the final
// closeSequence closes the group opened by start, which ends the build.
TEST_F(NfaTest, UnbalancedClosingsStopAtTheBottom) {
  NfaBuilder builder;
  builder.start(1);
  builder.closeSequence();
  builder.closeAlternative();
  builder.closeOptional();
  builder.pushElement(a(), false);
  builder.closeSequence();  // no marker: the bottom is the group's start
  NFA* nfa = owner.keep(builder.getResult());
  // The empty alternatives and the optional around them, then a.
  EXPECT_EQ(nfa->toString(), "0 --()--> 1\n0 --()--> 2\n2 --(a)--> 3\n");
  EXPECT_FALSE(builder.isBuilding());
  // An opening left unclosed: its pieces are freed by the next start.
  builder.start(2);
  builder.openGroup(false);
  builder.openGroup(false);
  builder.pushElement(a(), false);
  // start(3) drops the two unclosed groups and the pushed a, and resets the depth to 0. The new
  // build, with nothing pushed, gives an empty automaton.
  builder.start(3);
  EXPECT_EQ(builder.getDepth(), 0);
  NFA* empty = owner.keep(builder.getResult());
  EXPECT_TRUE(empty->isEmpty());
}
