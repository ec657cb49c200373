#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "../compiler/automaton_support.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfanode.h"
#include "generation/dfainstantiator.h"
#include "generation/walkrandom.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

struct DfaWalkerTest : ::testing::Test {
  ElementPool pool;
  NfaOwner owner;
  NfaBuilder builder;
  DfaBuilder dfaBuilder;
  QList<DFA> dfas;

  ~DfaWalkerTest() override {
    for (DFA& dfa : dfas) dfa.clear();
    WalkRandom::clearFixedSeed();
  }

  DFA compile(const QString& stream, int ruleId = 1) {
    DFA dfa = dfaBuilder.compile(owner.keep(pool.build(builder, stream, ruleId))->start);
    dfas.append(dfa);
    return dfa;
  }
  // Gives the concept the automata of `stream` (the concept frees its DFA).
  void defineConcept(const QString& name, const QString& stream) {
    dfaBuilder.compileConcept(owner.keep(pool.build(builder, stream, 90)), pool.concept(name));
  }
  DfaNode* node(QList<int> ruleIds = {}) {
    auto* n = new DfaNode();
    n->setRuleIds(ruleIds);
    return n;
  }
  DlgElement* w(const char* text) { return pool.word(text); }
};

QStringList allSentences(DfaInstantiator& walker, int limit = 100000) {
  QStringList sentences;
  QString sentence;
  while (sentences.size() < limit && walker.nextSentence(sentence)) sentences << sentence;
  return sentences;
}

QStringList render(const QList<OutputCommand>& commands) {
  QStringList out;
  for (const OutputCommand& command : commands)
    out << QString::number(command.getType()) + ":" + command.getArguments().join(",");
  return out;
}

}  // namespace

TEST_F(DfaWalkerTest, WithoutAutomatonNothingHappens) {
  DfaInstantiator walker;
  QString sentence = "untouched";
  EXPECT_FALSE(walker.nextSentence(sentence));
  EXPECT_EQ(sentence, "untouched");
  QList<OutputCommand> commands{OutputCommand(1, QString("kept"))};
  walker.instantiate(commands);
  EXPECT_EQ(commands.size(), 1);
  EXPECT_EQ(walker.toString(), "");
}

TEST_F(DfaWalkerTest, StartWithOnlyASelfLinkYieldsNothing) {
  DfaNode* start = node({1});
  start->addLink(w("w"), start);
  DFA dfa(start);
  dfas.append(dfa);
  DfaInstantiator walker(dfa, false);
  QString sentence;
  EXPECT_FALSE(walker.nextSentence(sentence));
  QList<OutputCommand> commands{OutputCommand(1, QString("dropped"))};
  walker.instantiate(commands);
  EXPECT_TRUE(commands.isEmpty());
}

TEST_F(DfaWalkerTest, OrderedTopLevelGivesLongerPathsFirst) {
  DfaInstantiator walker(compile("{ a [ b ] ( c d ) }"), false);
  const QStringList expected{"a b c", "a b d", "a c", "a d"};
  EXPECT_EQ(allSentences(walker), expected);
  QString sentence = "kept";
  EXPECT_FALSE(walker.nextSentence(sentence));
  EXPECT_EQ(sentence, "kept");
  walker.reset();
  EXPECT_EQ(allSentences(walker), expected);
  // The state that both accepts and goes on gives its own sentence last.
  DfaInstantiator prefix(compile("{ a [ b ] }"), false);
  EXPECT_EQ(allSentences(prefix), (QStringList{"a b", "a"}));
}

TEST_F(DfaWalkerTest, SelfLoopIsNeverFollowed) {
  DfaInstantiator walker(compile("{ hello * }"), false);
  EXPECT_EQ(allSentences(walker), QStringList{"hello <...>"});
}

TEST_F(DfaWalkerTest, AcceptedRulesDecideWhereSentencesEnd) {
  NfaOwner local;
  QList<QPair<int, NfaNode*>> starts{{1, owner.keep(pool.build(builder, "{ a }", 1))->start},
                                     {2, owner.keep(pool.build(builder, "{ a b }", 2))->start},
                                     {-1, owner.keep(pool.build(builder, "{ c }", -1))->start}};
  DFA dfa = dfaBuilder.buildByRuleId(starts);
  dfas.append(dfa);
  DfaInstantiator all(dfa, false);
  EXPECT_EQ(allSentences(all), (QStringList{"a b", "a"}));  // negative ids never end one
  DfaInstantiator onlyTwo(dfa, false);
  onlyTwo.setAcceptedRuleIds({2});
  EXPECT_EQ(allSentences(onlyTwo), QStringList{"a b"});
}

TEST_F(DfaWalkerTest, ConceptsAreWalkedShorterFirstWithTheirCommandFirst) {
  defineConcept("greet", "{ hi [ there ] }");
  DFA dfa = compile("{ ~greet friend }");
  DfaInstantiator walker(dfa, false);
  EXPECT_EQ(allSentences(walker), (QStringList{"hi friend", "hi there friend"}));
  DfaInstantiator commands(dfa, false);
  QList<OutputCommand> out;
  commands.instantiate(out);
  EXPECT_EQ(render(out), (QStringList{"3:greet", "1:hi", "1:friend", "42:scope"}));
}

TEST_F(DfaWalkerTest, PathEndingInsideAConceptIsNoSentence) {
  defineConcept("pair", "{ x [ y ] }");
  // The rule accepts right after the concept's first word only through the
  // concept's exit; a path may not stop inside it.
  DfaInstantiator walker(compile("{ ~pair }"), false);
  EXPECT_EQ(allSentences(walker), (QStringList{"x", "x y"}));
}

TEST_F(DfaWalkerTest, FirstModeBelowAPropertyKeepsItsFirstChoice) {
  DfaInstantiator first(compile("{ @first ( a b ) c }"), false);
  EXPECT_EQ(allSentences(first), QStringList{"a c"});
  DfaInstantiator seq(compile("{ @seq ( a b ) c }"), false);
  EXPECT_EQ(allSentences(seq), (QStringList{"a c", "b c"}));
}

TEST_F(DfaWalkerTest, EmptyRenderingIsStillASentence) {
  DfaInstantiator walker(compile("{ ( %label { %label b } ) }"), false);
  EXPECT_EQ(allSentences(walker), (QStringList{"b", ""}));
}

TEST_F(DfaWalkerTest, BlockedBranchesAreSetAsideAndOfferedAgain) {
  UnsatisfiedElement* var = pool.unsatisfied("var");
  DFA dfa = compile("{ ( !var b ) c }");
  DfaInstantiator walker(dfa, false);
  EXPECT_EQ(allSentences(walker), QStringList{"b c"});
  EXPECT_EQ(var->executed, 1);

  DfaInstantiator cycling(compile("{ ( !var a b c d e f g h ) }"), false);
  var->executed = 0;
  const QStringList letters{"a", "b", "c", "d", "e", "f", "g", "h"};
  for (int call = 1; call <= letters.size(); ++call) {
    QString text;
    cycling.appendNextSentence(text, false);
    EXPECT_EQ(text, letters.at(call - 1));
    // Each call offers the blocked branch once again: it is restored once per
    // rewind, not piled up.
    EXPECT_EQ(var->executed, call);
  }
}

TEST_F(DfaWalkerTest, InstantiateCyclesThroughThePaths) {
  DfaInstantiator walker(compile("{ ( a b ) }"), false);
  QStringList texts;
  for (int i = 0; i < 5; ++i) {
    QString text;
    walker.appendNextSentence(text, false);
    texts << text;
  }
  EXPECT_EQ(texts, (QStringList{"a", "b", "a", "b", "a"}));
}

TEST_F(DfaWalkerTest, CyclicAutomataEnd) {
  // s0 -a-> s1 (accepts) -b-> s2 -c-> s1: the walk does not go round.
  DfaNode* s0 = node();
  DfaNode* s1 = node({1});
  DfaNode* s2 = node();
  s0->addLink(w("a"), s1);
  s1->addLink(w("b"), s2);
  s2->addLink(w("c"), s1);
  DFA dfa(s0);
  dfas.append(dfa);
  DfaInstantiator walker(dfa, false);
  EXPECT_EQ(allSentences(walker), QStringList{"a"});

  // Two concepts that contain each other.
  DlgConcept* first = pool.concept("first");
  DlgConcept* second = pool.concept("second");
  DfaNode* f0 = node();
  DfaNode* f1 = node({90});
  f0->addLink(w("x"), f1);
  f0->addLink(second, f1);
  DfaNode* g0 = node();
  DfaNode* g1 = node({90});
  g0->addLink(w("y"), g1);
  g0->addLink(first, g1);
  first->setDfa(DFA(f0));
  second->setDfa(DFA(g0));
  DfaInstantiator nested(compile("{ ~first }"), false);
  EXPECT_EQ(allSentences(nested), (QStringList{"x", "y"}));
  DfaInstantiator randomNested(compile("{ ~first end }"), true);
  QStringList random = allSentences(randomNested);
  std::sort(random.begin(), random.end());
  EXPECT_EQ(random, (QStringList{"x end", "y end"}));
}

// A word that counts how often the walk steps onto it.
class CountedWord : public DlgWord {
public:
  explicit CountedWord(const QString& text) : DlgWord(text) {}
  OutputCommand instantiate() override {
    ++steps;
    return DlgWord::instantiate();
  }
  long steps = 0;
};

TEST_F(DfaWalkerTest, BlockedPathsCostTheStatesNotThePaths) {
  // k optional words before an element that blocks every path: 2^k paths,
  // 2k + 1 states. A state found to give nothing is not walked again.
  const int k = 16;
  QString chain;
  for (int i = 0; i < k; ++i) chain += " [ a ] x";
  UnsatisfiedElement* var = pool.unsatisfied("v");
  for (const bool random : {false, true}) {
    WalkRandom::setFixedSeed(3);
    var->executed = 0;
    DfaInstantiator walker(compile("{" + chain + " !v }"), random);
    EXPECT_TRUE(allSentences(walker).isEmpty()) << random;
    EXPECT_LE(var->executed, k) << random;
  }
  // Beside a sentence, and inside a concept entered once.
  defineConcept("dead", "{" + chain + " !v }");
  var->executed = 0;
  DfaInstantiator beside(compile("{ ( ok {" + chain + " !v } ~dead ) }"), true);
  EXPECT_EQ(allSentences(beside), QStringList{"ok"});
  EXPECT_LE(var->executed, 2 * k);
}

TEST_F(DfaWalkerTest, AStateDeadOnlyAfterSomePathsIsWalkedAgainAfterOthers) {
  // s -m-> M -n-> N -q-> M -f-> F: after "m n", N's only way on goes back
  // to M (a cycle), so N gives nothing there; after "p" it gives "p q f".
  DfaNode* s = node();
  DfaNode* m = node();
  DfaNode* n = node();
  DfaNode* f = node({1});
  s->addLink(w("m"), m);
  s->addLink(w("p"), n);
  m->addLink(w("n"), n);
  m->addLink(w("f"), f);
  n->addLink(w("q"), m);
  DFA dfa(s);
  dfas.append(dfa);
  for (const bool random : {false, true}) {
    DfaInstantiator walker(dfa, random);
    QStringList got = allSentences(walker);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{"m f", "p q f"})) << random;
  }
  // A concept's state that gives nothing where one entry goes on may give
  // sentences where another does.
  defineConcept("c", "{ [ y ] x }");
  DfaInstantiator entries(compile("{ ( { a ~c !v } { b ~c ok } ) }"), false);
  EXPECT_EQ(allSentences(entries), (QStringList{"b y x ok", "b x ok"}));
}

TEST_F(DfaWalkerTest, AStateThatBlockedInOneCallIsWalkedAgainInTheNext) {
  // A walker kept between calls (an enumeration giving a few items per
  // answer) walks each path it has not walked yet with what the elements give
  // at that call: "a !v" reaches the state that blocked after "c" in the
  // first call.
  UnsatisfiedElement* v = pool.unsatisfied("v");
  // s2 tries !v first, then ends on a dead end: its last step did not block,
  // but it gave nothing because !v did.
  DfaNode* s0 = node();
  DfaNode* s1 = node();
  DfaNode* s2 = node();
  DfaNode* dead = node();
  DfaNode* end = node({1});
  s0->addLink(w("c"), s1);
  s0->addLink(w("a"), s2);
  s1->addLink(w("a"), s2);
  s1->addLink(w("e"), end);
  s2->addLink(v, end);
  s2->addLink(w("w"), dead);
  dfas.append(DFA(s0));
  const struct {
    const char* name;
    DFA dfa;
    QStringList later;
  } cases[] = {
      {"an optional word before the element", compile("{ ( { [ c ] a !v } { c e } ) }"), {"a zz"}},
      {"and an item after them", compile("{ ( { [ c ] a !v } { c e } f ) }"), {"a zz", "f"}},
      {"a dead end after the element", DFA(s0), {"a zz"}},
  };
  for (const auto& each : cases) {
    v->value.clear();
    DfaInstantiator walker(each.dfa, false);
    QString sentence;
    ASSERT_TRUE(walker.nextSentence(sentence)) << each.name;
    EXPECT_EQ(sentence, QStringLiteral("c e")) << each.name;
    v->value = QStringLiteral("zz");
    EXPECT_EQ(allSentences(walker), each.later) << each.name;
  }
}

TEST_F(DfaWalkerTest, EachCallProducesTheElementsOnItsPathAgain) {
  // The second sentence goes on below !v: it takes v's value as it is then,
  // and nothing when v has none any more.
  UnsatisfiedElement* v = pool.unsatisfied("v");
  DFA dfa = compile("{ !v ( a b ) }");
  for (const char* later : {"y", ""}) {
    v->value = QStringLiteral("x");
    DfaInstantiator walker(dfa, false);
    QString sentence;
    ASSERT_TRUE(walker.nextSentence(sentence));
    EXPECT_EQ(sentence, QStringLiteral("x a"));
    v->value = later;
    EXPECT_EQ(allSentences(walker), *later ? QStringList{"y b"} : QStringList()) << later;
  }
}

TEST_F(DfaWalkerTest, BlockedBranchesFoundDeadAreOfferedAgainAfterARewind) {
  // Both paths reach the blocked state; the second finds it dead at once.
  UnsatisfiedElement* var = pool.unsatisfied("later");
  DfaInstantiator walker(compile("{ ( a b ) !later }"), false);
  QList<OutputCommand> commands;
  for (int call = 1; call <= 3; ++call) {
    commands = {OutputCommand(1, QString("dropped"))};
    walker.instantiate(commands);
    EXPECT_TRUE(commands.isEmpty()) << call;
  }
  // Each call walked the blocked element again: it may be produced now.
  EXPECT_GE(var->executed, 3);
}

TEST_F(DfaWalkerTest, LongChainsAndCyclesCostAStepPerState) {
  // s0 -> s1 -> ... -> sn, each state also linking back to s0: every step
  // meets a cycle. The walk goes on from where it stopped, not from the
  // root, and tells a cycle without scanning the path.
  const int n = 600;
  CountedWord word("w");
  CountedWord back("back");
  std::vector<DfaNode*> states{node()};
  for (int i = 1; i <= n; ++i) {
    states.push_back(node(i == n ? QList<int>{1} : QList<int>{}));
    states[i - 1]->addLink(&word, states[i]);
    states[i]->addLink(&back, states[0]);
  }
  DFA dfa(states[0]);
  dfas.append(dfa);
  DfaInstantiator walker(dfa, true);
  EXPECT_EQ(allSentences(walker).size(), 1);
  EXPECT_LE(word.steps, 3L * n);
  EXPECT_EQ(back.steps, 0);
}

TEST_F(DfaWalkerTest, ConceptUsedTwiceInARowIsNoCycle) {
  defineConcept("color", "{ ( red blue ) }");
  DfaInstantiator walker(compile("{ ~color and ~color }"), false);
  EXPECT_EQ(allSentences(walker),
            (QStringList{"red and red", "red and blue", "blue and red", "blue and blue"}));
}

TEST_F(DfaWalkerTest, RandomOrderGivesEverySentenceOnce) {
  defineConcept("size", "{ ( small big ) [ very ] }");
  const QString stream = "{ ( a b { c d } ) [ ~size ] ( e f g ) [ h ] }";
  DfaInstantiator ordered(compile(stream), false);
  QStringList expected = allSentences(ordered);
  ASSERT_EQ(expected.size(), 3 * (1 + 2 * 2) * 3 * 2);
  std::sort(expected.begin(), expected.end());
  for (int round = 0; round < 6; ++round) {
    if (round < 5)
      WalkRandom::setFixedSeed(17 + round);
    else
      WalkRandom::clearFixedSeed();
    DfaInstantiator walker(compile(stream), true);
    QStringList got = allSentences(walker);
    QStringList sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected) << round;
  }
  // A fixed seed repeats the same order.
  WalkRandom::setFixedSeed(5);
  DfaInstantiator one(compile(stream), true);
  const QStringList firstRun = allSentences(one);
  WalkRandom::setFixedSeed(5);
  DfaInstantiator two(compile(stream), true);
  EXPECT_EQ(allSentences(two), firstRun);
}

// How many values the C library's generator gave since it was seeded with
// `seed`, found by replaying its sequence (the walker draws only from it).
long randCallsSince(unsigned seed) {
  const int next[3] = {std::rand(), std::rand(), std::rand()};
  std::srand(seed);
  int window[3] = {std::rand(), std::rand(), std::rand()};
  for (long calls = 0; calls < 10000000; ++calls) {
    if (window[0] == next[0] && window[1] == next[1] && window[2] == next[2]) return calls;
    window[0] = window[1];
    window[1] = window[2];
    window[2] = std::rand();
  }
  return -1;
}

TEST_F(DfaWalkerTest, RandomOrderDrawsAConstantNumberPerSentence) {
  // Each sentence draws its successor once: a reshuffle of every pending
  // link per step would make a rule of k alternatives cost k*k/2 draws.
  const int k = 300;
  QStringList words;
  for (int i = 0; i < k; ++i) words << QStringLiteral("w%1").arg(i);
  const QString stream = "{ ( " + words.join(' ') + " ) }";
  WalkRandom::setFixedSeed(11);
  DfaInstantiator walker(compile(stream), true);
  QStringList got = allSentences(walker);
  const long calls = randCallsSince(11);
  EXPECT_EQ(QSet<QString>(got.begin(), got.end()), QSet<QString>(words.begin(), words.end()));
  EXPECT_EQ(got.size(), k);
  EXPECT_GE(calls, 0);
  EXPECT_LE(calls, 4 * k);
}

TEST_F(DfaWalkerTest, RandomOrderDrawsOnlyAtTheRoot) {
  // Below the root the records walk in link order: whatever first word the
  // root draws, the words after it come as x, y, z.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    WalkRandom::setFixedSeed(seed);
    DfaInstantiator walker(compile("{ ( a b c ) ( x y z ) }"), true);
    QHash<QString, QStringList> seconds;
    for (const QString& sentence : allSentences(walker)) {
      const QStringList words = sentence.split(' ');
      seconds[words.at(0)] << words.at(1);
    }
    ASSERT_EQ(seconds.size(), 3) << seed;
    for (const QStringList& after : qAsConst(seconds)) EXPECT_EQ(after, (QStringList{"x", "y", "z"})) << seed;
  }
}

TEST_F(DfaWalkerTest, LeavingAConceptAddsNoWordOfAnEarlierStep) {
  // The concept's start accepts and goes on; in random order its exit may be
  // taken after its link, and must not repeat that link's word.
  defineConcept("maybe", "{ [ x ] }");
  for (unsigned seed = 1; seed <= 20; ++seed) {
    WalkRandom::setFixedSeed(seed);
    DfaInstantiator walker(compile("{ ~maybe end }"), true);
    QStringList got = allSentences(walker);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{"end", "x end"})) << seed;
  }
}

TEST_F(DfaWalkerTest, CopiesStartAFreshWalk) {
  DfaInstantiator walker(compile("{ ( a b c ) }"), false);
  QString sentence;
  ASSERT_TRUE(walker.nextSentence(sentence));
  DfaInstantiator copy(walker);
  EXPECT_EQ(allSentences(copy), (QStringList{"a", "b", "c"}));
  DfaInstantiator assigned;
  assigned = walker;
  EXPECT_EQ(allSentences(assigned).size(), 3);
  EXPECT_EQ(allSentences(walker), (QStringList{"b", "c"}));
}

TEST_F(DfaWalkerTest, SetDfaFreesTheFormerAutomaton) {
  DfaInstantiator walker(dfaBuilder.compile(owner.keep(pool.build(builder, "{ a }", 1))->start), false);
  walker.setDfa(dfaBuilder.compile(owner.keep(pool.build(builder, "{ b }", 1))->start));
  EXPECT_EQ(allSentences(walker), QStringList{"b"});
  walker.deleteDfa();
  QString sentence;
  EXPECT_FALSE(walker.nextSentence(sentence));
}

TEST_F(DfaWalkerTest, AnimatedSpeechRendersOnlyWithParens) {
  class Speech : public DlgElement {
  public:
    Speech() : DlgElement("speech") {}
    OutputCommand instantiate() override { return OutputCommand(62, QStringList{"wave", "hello"}); }
    bool isType(int) const override { return false; }
    bool match(const QString&) override { return true; }
    void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
  } speech;
  DfaNode* start = node();
  DfaNode* middle = node();
  start->addLink(w("say"), middle);
  middle->addLink(&speech, node({1}));
  DFA dfa(start);
  dfas.append(dfa);
  DfaInstantiator walker(dfa, false);
  QString plain, parens;
  walker.appendNextSentence(plain, false);
  walker.appendNextSentence(parens, true);
  EXPECT_EQ(plain, "say");
  EXPECT_EQ(parens, "say wave(hello)");
}

// What a walk holds always fits what it stands on, whatever it went through:
// concepts entered and left, random draws, blocked branches, restarts. (An
// archive read refuses a walk that does not, so a walk saved in any of these
// places must read back.)
TEST_F(DfaWalkerTest, AWalkFitsItsAutomatonAtEveryStep) {
  defineConcept("pair", "{ x [ y ] }");
  defineConcept("maybe", "{ [ z ] }");
  const DFA dfa = compile("{ ~pair [ { a ~maybe ( b c !no ) } ] }");
  for (const bool random : {false, true}) {
    SCOPED_TRACE(random);
    WalkRandom::setFixedSeed(7);
    DfaInstantiator walker(dfa, random);
    EXPECT_TRUE(walker.walkFits());
    QString sentence;
    int sentences = 0;
    while (walker.nextSentence(sentence)) {
      ++sentences;
      EXPECT_TRUE(walker.walkFits()) << sentence.toStdString();
    }
    EXPECT_EQ(sentences, 10);
    EXPECT_TRUE(walker.walkFits());
    for (int call = 0; call < 10; ++call) {
      QList<OutputCommand> commands;
      walker.instantiate(commands);
      EXPECT_TRUE(walker.walkFits()) << call;
    }
  }
  EXPECT_TRUE(DfaInstantiator().walkFits());
}

// Each index, link and continuation a record holds is checked against what
// it points into; a record altered in any one of them no longer fits.
TEST_F(DfaWalkerTest, ARecordThatPointsPastWhatItStandsOnDoesNotFit) {
  defineConcept("pair", "{ x [ y ] }");
  const DFA dfa = compile("{ ~pair end }");
  // The root, the record on the concept's start, the one after "x" (which
  // may leave the concept) and the walk after that exit.
  DfaInstantiatorState walked(dfa.start, 2);
  DfaInstantiatorState* inside = walked.step();
  ASSERT_TRUE(inside);
  DfaInstantiatorState* afterX = inside->step();
  ASSERT_TRUE(afterX);
  ASSERT_FALSE(afterX->currentLink());  // ordered: the exit comes first
  ASSERT_TRUE(afterX->step());
  ASSERT_TRUE(walked.fits(0));
  EXPECT_FALSE(walked.fits(1));

  const auto below = [](DfaInstantiatorState& record) -> DfaInstantiatorState& { return *record.children.begin(); };
  using Damage = std::function<void(DfaInstantiatorState&)>;
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"the current successor past the links",
       [](DfaInstantiatorState& root) { root.pending.last() = static_cast<int>(root.successors.size()); }},
      {"a pending index before the first link", [](DfaInstantiatorState& root) { root.pending.last() = -1; }},
      {"a set-aside index past the links", [&](DfaInstantiatorState& root) { below(root).setAside.append(9); }},
      {"a successor that is a link of another state",
       [&](DfaInstantiatorState& root) { below(root).successors[0] = root.successors[0]; }},
      {"a concept exit with no continuation",
       [](DfaInstantiatorState& root) { root.successors.push_back(nullptr); }},
      {"a concept exit before another successor",
       [&](DfaInstantiatorState& root) {
         std::vector<const DfaLink*>& successors = below(below(root)).successors;
         ASSERT_EQ(successors.size(), 2u);
         std::swap(successors[0], successors[1]);
       }},
      {"a child under a link the record may not follow",
       [&](DfaInstantiatorState& root) {
         DfaInstantiatorState& concept = below(root);
         const DfaInstantiatorState child = below(concept);
         concept.children.clear();
         concept.children.insert(root.successors[0], child);
       }},
      {"a record inside a concept without its continuation",
       [&](DfaInstantiatorState& root) { below(root).returnStack.clear(); }},
      {"a continuation holding continuations of its own",
       [&](DfaInstantiatorState& root) {
         below(root).returnStack[0].returnStack.append(DfaInstantiatorState());
       }},
      {"the walk after the exit inside the concept",
       [&](DfaInstantiatorState& root) {
         DfaInstantiatorState& exit = below(below(root)).exitWalk[0];
         exit.returnStack.append(exit);
       }},
      {"two walks after the exit",
       [&](DfaInstantiatorState& root) {
         QVector<DfaInstantiatorState>& exit = below(below(root)).exitWalk;
         exit.append(exit[0]);
       }},
      {"links on no state", [&](DfaInstantiatorState& root) { below(root).node = nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DfaInstantiatorState damaged = walked;
    c.damage(damaged);
    EXPECT_FALSE(damaged.fits(0));
  }
}
