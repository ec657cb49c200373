// The fast road of sentence generation must give what the general DFA walker
// gives on automata of plain words and concepts: the same sentences, each path
// once, in the same order below each of the start state's links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QHash>
#include <QSet>
#include <QStringList>

#include "../compiler/automaton_support.h"
#include "../support/random_rule_bodies.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfanode.h"
#include "generation/dfainstantiator.h"
#include "generation/linesink.h"
#include "generation/walkrandom.h"
#include "generation/wordpathenumerator.h"
#include "generation/wordpathtable.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

// Lines in a buffer of a chosen size, as a sentence file takes them; lines
// that do not fit even an empty buffer come through `writeLine`. With
// `failAfter`, the write that would pass that many bytes fails, as a full
// disk would, and everything after is dropped.
struct BufferSink : LineSink {
  explicit BufferSink(size_t capacity) : buffer(capacity) {}
  const char* lineHead(int& size) const override {
    size = head.size();
    return head.constData();
  }
  char* room(size_t wanted, size_t& size) override {
    if (buffer.size() - used < wanted) xFlush();
    if (failed || buffer.size() - used < wanted) return nullptr;
    size = buffer.size() - used;
    return buffer.data() + used;
  }
  void commit(size_t size) override {
    EXPECT_LE(used + size, buffer.size());
    used += size;
  }
  void writeLine(const char* utf8, int size) override {
    xFlush();
    if (failed) return;
    written += head + QByteArray(utf8, size) + "\n";
    ++longLines;
  }
  bool isWriting() const override { return !failed; }
  // The sentences, each line checked for the head.
  QStringList sentences() {
    xFlush();
    QStringList out;
    for (const QByteArray& line : written.split('\n')) {
      if (line.isEmpty()) continue;
      EXPECT_TRUE(line.startsWith(head)) << line.constData();
      out << QString::fromUtf8(line.mid(head.size()));
    }
    return out;
  }
  void xFlush() {
    if (static_cast<size_t>(written.size()) + used > failAfter) failed = true;
    if (!failed) written.append(buffer.data(), static_cast<int>(used));
    used = 0;
  }

  QByteArray head = "(u line:1) ";
  std::vector<char> buffer;
  size_t used = 0;
  QByteArray written;
  int longLines = 0;
  size_t failAfter = SIZE_MAX;
  bool failed = false;
};

struct WordPathTest : ::testing::Test {
  ElementPool pool;
  NfaOwner owner;
  NfaBuilder builder;
  DfaBuilder dfaBuilder;
  QList<DFA> dfas;
  QList<DfaNode*> handMade;

  ~WordPathTest() override {
    for (DFA& dfa : dfas) dfa.clear();
    qDeleteAll(handMade);
    WalkRandom::clearFixedSeed();
  }
  DFA compile(const QString& stream) {
    DFA dfa = dfaBuilder.compile(owner.keep(pool.build(builder, stream, 1))->start);
    dfas.append(dfa);
    return dfa;
  }
  DfaNode* node(QList<int> ruleIds = {}) {
    auto* n = new DfaNode();
    n->setRuleIds(ruleIds);
    handMade.append(n);
    return n;
  }
  void link(DfaNode* from, const char* word, DfaNode* to) {
    from->editLinks().push_back(DfaLink(DfaEdge(pool.word(word)), to));
  }
  void link(DfaNode* from, DlgConcept* concept, DfaNode* to) {
    from->editLinks().push_back(DfaLink(DfaEdge(concept), to));
  }
  // Gives the concept the automata of `stream` (the concept frees its DFA).
  void defineConcept(const QString& name, const QString& stream) {
    dfaBuilder.compileConcept(owner.keep(pool.build(builder, stream, 90)), pool.concept(name));
  }

  static QStringList walk(const DFA& dfa) {
    DfaInstantiator walker(dfa, true);
    QStringList out;
    QString sentence;
    while (walker.nextSentence(sentence))
      if (!sentence.isEmpty()) out << sentence;
    return out;
  }
  static QStringList enumerate(WordPathEnumerator& walk) {
    QStringList out;
    const char* data = nullptr;
    int size = 0;
    while (walk.next(data, size)) out << QString::fromUtf8(data, size);
    return out;
  }
  static QStringList enumerate(const DFA& dfa) {
    WordPathEnumerator walk(dfa);
    return enumerate(walk);
  }
  // Through `create`, which must take exactly what `accepts` takes, by the
  // same road.
  static QStringList enumerateCreated(const DFA& dfa) {
    const std::unique_ptr<WordPathEnumerator> walk = WordPathEnumerator::create(dfa);
    EXPECT_TRUE(walk);
    if (!walk) return QStringList();
    EXPECT_EQ(walk->isAcyclic(), WordPathEnumerator(dfa).isAcyclic());
    return enumerate(*walk);
  }
  // The same through `writeLines` into a buffer of `capacity` bytes, in runs
  // of at most `run` lines.
  static QStringList writeAll(const DFA& dfa, size_t capacity, int run = 0, int* longLines = nullptr) {
    WordPathEnumerator walk(dfa);
    BufferSink sink(capacity);
    for (int written = -1; written != 0;) {
      written = walk.writeLines(sink, run);
      if (run <= 0) break;
      EXPECT_LE(written, run);
    }
    if (longLines) *longLines = sink.longLines;
    return sink.sentences();
  }
  // The sentences in order, per first word (one start link each).
  static QHash<QString, QStringList> byFirstWord(const QStringList& sentences) {
    QHash<QString, QStringList> out;
    for (const QString& sentence : sentences) out[sentence.section(' ', 0, 0)] << sentence;
    return out;
  }
  static QStringList sorted(QStringList sentences) {
    std::sort(sentences.begin(), sentences.end());
    return sentences;
  }
  enum class Road { None, Flat, Guarded, TooMany };
  // Compares every output of the fast road that takes `dfa` (one by one, in
  // bulk into a roomy buffer, a tight one in runs of two, a buffer smaller
  // than any line) with the walker's sentences; a test case that fails
  // names its seed and automaton.
  Road expectWalkersSentences(const DFA& dfa, unsigned seed, const std::string& what) {
    if (!WordPathEnumerator::accepts(dfa)) {
      EXPECT_FALSE(WordPathEnumerator::create(dfa)) << "seed " << seed << ": " << what;
      return Road::None;
    }
    WalkRandom::setFixedSeed(seed);
    QStringList expected;
    if (!walkerSentences(dfa, 2000, expected)) return Road::TooMany;
    for (const QStringList& got :
         {enumerate(dfa), enumerateCreated(dfa), writeAll(dfa, 4096), writeAll(dfa, 96, 2), writeAll(dfa, 4)})
      EXPECT_EQ(sorted(got), expected) << "seed " << seed << ": " << what << "\n  " << got.join('|').toStdString()
                                       << "\n  vs " << expected.join('|').toStdString();
    return WordPathEnumerator(dfa).isAcyclic() ? Road::Flat : Road::Guarded;
  }
  // With `inOrder`, also the order below each first word (one branch each).
  // Both roads of the enumerator (sentence by sentence, and lines in bulk
  // into a roomy buffer, a tight one, and one smaller than any line).
  void expectSameAsWalker(const DFA& dfa, bool inOrder = true, bool acyclic = true) {
    ASSERT_TRUE(WordPathEnumerator::accepts(dfa));
    EXPECT_EQ(WordPathEnumerator(dfa).isAcyclic(), acyclic);
    for (unsigned seed : {1u, 7u, 1234u}) {
      WalkRandom::setFixedSeed(seed);
      const QStringList expected = walk(dfa);
      EXPECT_FALSE(expected.isEmpty());
      int longLines = 0;
      for (const QStringList& got : {enumerate(dfa), enumerateCreated(dfa), writeAll(dfa, 4096), writeAll(dfa, 160, 3),
                                     writeAll(dfa, 4, 0, &longLines)}) {
        EXPECT_EQ(sorted(got), sorted(expected)) << got.join('|').toStdString() << "\n vs "
                                                 << expected.join('|').toStdString();
        if (inOrder) {
          EXPECT_EQ(byFirstWord(got), byFirstWord(expected));
        }
      }
      EXPECT_EQ(longLines, expected.size());
      WalkRandom::setFixedSeed(seed);
      EXPECT_EQ(writeAll(dfa, 4096), writeAll(dfa, 4096)) << "one seed, one order";
    }
  }
};

TEST_F(WordPathTest, SameSentencesAsTheWalkerOnCompiledRules) {
  for (const char* stream : {
           "{ hello }",
           "{ ( hello hi hey ) ( there world ) }",
           "{ first [ please ] }",
           "{ [ a ] [ b ] [ c ] d }",
           "{ ( a [ b ] ) ( c { d e } ) [ f ( g h ) ] }",
           "{ R{ ( yes no ) } }",
           "{ ( j ' aime ) ( le la ) ( 12 3 ) }",
           "{ ( [ a ] b ) }",
           // Punctuation marks are written as the walker renders them.
           "{ how are you ? }",
           "{ hello , robot [ . ] }",
           "{ ( ? , ) [ a ] }",
       })
    expectSameAsWalker(compile(QString::fromUtf8(stream)));
}

TEST_F(WordPathTest, CyclesAndSelfLinksAreNotFollowed) {
  DfaNode* start = node();
  DfaNode* one = node({1});
  DfaNode* two = node({1});
  DfaNode* dead = node();
  DfaNode* asked = node({1});
  link(start, "a", one);
  link(start, "z", dead);
  link(one, "b", two);
  link(two, "c", one);    // back up the path
  link(two, "d", two);    // self-link
  link(two, "e", start);  // back to the start
  link(one, "x", dead);
  link(one, "?", asked);  // a punctuation mark on the guarded road
  expectSameAsWalker(DFA(start), true, false);
  WalkRandom::setFixedSeed(3);
  const QStringList sentences = enumerate(DFA(start));
  EXPECT_EQ(QSet<QString>(sentences.begin(), sentences.end()), (QSet<QString>{"a b", "a", "a ?"}));
}

TEST_F(WordPathTest, SameSentencesAsTheWalkerThroughConcepts) {
  defineConcept("color", "{ ( red blue \"light grey\" ) }");
  defineConcept("size", "{ ( small big ) [ very ] }");
  defineConcept("maybe", "{ [ x ] }");
  defineConcept("greet", "{ hi [ there ] }");
  defineConcept("thing", "{ ( ~color lamp [ ~size chair ] ) }");
  defineConcept("pause", "{ ( , ; [ ... ] ) }");
  for (const char* stream : {
           "{ ~color }",
           "{ ~color and ~color }",
           "{ ( a b { c d } ) [ ~size ] ( e f g ) [ h ] }",
           "{ ~maybe end }",
           "{ ~greet [ robot ] }",
           "{ where is the ~thing [ now ] }",
           "{ ( ~thing ~greet yes ) [ ~maybe ] }",
           // A concept's exit into a state that ends a sentence and goes on.
           "{ ~color [ please ] }",
           "{ ( ~size ~color ) [ ~size ] }",
           "{ ~thing ~thing }",
           "{ [ ~maybe ] [ ~maybe ] ~greet }",
           "{ yes ~pause no [ ~pause ] }",
       })
    expectSameAsWalker(compile(QString::fromUtf8(stream)), false);
  // A concept without automaton ends its paths, as in the walker.
  const DFA undefined = compile("{ say [ ~undefined ] please }");
  EXPECT_EQ(enumerate(undefined), walk(undefined));
  EXPECT_EQ(enumerate(undefined), QStringList{"say please"});
  // A first word names one branch where the concept's first step is a word.
  expectSameAsWalker(compile("{ ( ~color ~size ) thing }"));
}

TEST_F(WordPathTest, CyclesThroughConceptsAreNotFollowed) {
  // Two concepts that contain each other, and a concept of its own with a
  // loop inside.
  DlgConcept* first = pool.concept("first");
  DlgConcept* second = pool.concept("second");
  DlgConcept* loop = pool.concept("loop");
  DfaNode* f0 = node();
  DfaNode* f1 = node({90});
  link(f0, "x", f1);
  link(f0, second, f1);
  DfaNode* g0 = node();
  DfaNode* g1 = node({90});
  link(g0, "y", g1);
  link(g0, first, g1);
  DfaNode* l0 = node();
  DfaNode* l1 = node({90});
  link(l0, "p", l1);
  link(l1, "q", l0);
  link(l1, "r", l1);
  first->setDfa(DFA(f0));
  second->setDfa(DFA(g0));
  loop->setDfa(DFA(l0));
  handMade.removeAll(f0), handMade.removeAll(f1), handMade.removeAll(g0), handMade.removeAll(g1);
  handMade.removeAll(l0), handMade.removeAll(l1);  // the concepts free their automata

  // The rule: start -~first-> one (accepts) -~loop-> two (accepts) -~loop-> one
  // (back up the path), two -a-> start, one -~first-> one (self-link).
  DfaNode* start = node();
  DfaNode* one = node({1});
  DfaNode* two = node({1});
  link(start, first, one);
  link(one, loop, two);
  link(two, loop, one);
  link(two, "a", start);
  link(one, first, one);
  expectSameAsWalker(DFA(start), false, false);
  WalkRandom::setFixedSeed(5);
  EXPECT_EQ(sorted(enumerate(DFA(start))), (QStringList{"x", "x p", "y", "y p"}));
}

TEST_F(WordPathTest, ConceptsWalkingEachOtherAreCutWithoutCycles) {
  // first = x | ~second, second = y | ~first: no automaton has a cycle, so
  // the flat road takes it; the walk into a concept already being walked is
  // cut as in the walker.
  DlgConcept* first = pool.concept("first");
  DlgConcept* second = pool.concept("second");
  DfaNode* f0 = node();
  DfaNode* f1 = node({90});
  link(f0, "x", f1);
  link(f0, second, f1);
  DfaNode* g0 = node();
  DfaNode* g1 = node({90});
  link(g0, "y", g1);
  link(g0, first, g1);
  first->setDfa(DFA(f0));
  second->setDfa(DFA(g0));
  handMade.removeAll(f0), handMade.removeAll(f1), handMade.removeAll(g0), handMade.removeAll(g1);
  DfaNode* start = node();
  DfaNode* end = node({1});
  DfaNode* more = node({1});
  link(start, first, end);
  link(end, second, more);
  expectSameAsWalker(DFA(start), false);
  WalkRandom::setFixedSeed(2);
  EXPECT_EQ(sorted(writeAll(DFA(start), 4096)), (QStringList{"x", "x x", "x y", "y", "y x", "y y"}));
}

TEST_F(WordPathTest, WrittenLinesStopAtTheLimitAndGoOnAfter) {
  const DFA dfa = compile("{ ( a b c d ) ( e f g ) }");
  WalkRandom::setFixedSeed(9);
  WordPathEnumerator lines(dfa);
  BufferSink sink(4096);
  EXPECT_EQ(lines.writeLines(sink, 5), 5);
  EXPECT_EQ(sink.sentences().size(), 5);
  sink.head = "(other) ";  // the next rule's head: the walk goes on behind it
  EXPECT_EQ(lines.writeLines(sink, 0), 7);
  EXPECT_EQ(lines.writeLines(sink, 0), 0);
  // Done for good, even behind a new head (the walk has let go of its room).
  sink.head = "(third) ";
  EXPECT_EQ(lines.writeLines(sink, 0), 0);
  const char* data = nullptr;
  int size = 0;
  EXPECT_FALSE(lines.next(data, size));
  sink.xFlush();
  const QList<QByteArray> written = sink.written.split('\n');
  EXPECT_EQ(written.size(), 13);  // and the empty piece after the last "\n"
  QStringList all;
  for (int i = 0; i < 12; ++i) {
    const QByteArray head = i < 5 ? "(u line:1) " : "(other) ";
    ASSERT_TRUE(written[i].startsWith(head)) << written[i].constData();
    all << QString::fromUtf8(written[i].mid(head.size()));
  }
  WalkRandom::setFixedSeed(9);
  EXPECT_EQ(sorted(all), sorted(walk(dfa)));
}

TEST_F(WordPathTest, AFailedWriteEndsTheWalk) {
  // 4^8 sentences; the sink fails past 1 KiB. Whatever the road (flat, in
  // bulk or line by line; guarded, through a cycle), the walk stops at the
  // failed write instead of going through every sentence.
  const QString groups = "( a b c d ) ( a b c d ) ( a b c d ) ( a b c d ) ";
  DfaNode* start = node();
  DfaNode* loop = node({1});
  link(start, "x", loop);
  link(loop, "y", start);
  const DFA cyclic = compile("{ " + groups + groups + "}");
  link(start, "z", cyclic.start);
  for (const DFA& dfa : {compile("{ " + groups + groups + "}"), DFA(start)}) {
    for (const size_t capacity : {size_t{4096}, size_t{4}}) {
      WordPathEnumerator walk(dfa);
      BufferSink sink(capacity);
      sink.failAfter = 1024;
      const int64_t lines = walk.writeLines(sink, 0);
      EXPECT_TRUE(sink.failed);
      EXPECT_LT(lines, 400) << capacity << (walk.isAcyclic() ? " flat" : " guarded");
      EXPECT_EQ(walk.writeLines(sink, 0), 0);
    }
  }
}

TEST_F(WordPathTest, OnlyPlainWordsAndConceptsTakeTheFastRoad) {
  defineConcept("wild", "{ a * }");
  defineConcept("inner", "{ b ~wild }");
  EXPECT_FALSE(WordPathEnumerator::accepts(DFA()));
  EXPECT_FALSE(WordPathEnumerator::create(DFA()));
  for (const char* stream : {"{ hello * }", "{ @rand ( a b ) }", "{ a !blocked }", "{ a %mark }",
                             "{ a ~wild }", "{ [ ~inner ] c }"}) {
    const DFA dfa = compile(QString::fromUtf8(stream));
    EXPECT_FALSE(WordPathEnumerator::accepts(dfa)) << stream;
    EXPECT_FALSE(WordPathEnumerator::create(dfa)) << stream;
  }
  for (const char* stream : {"{ a ( b c ) }", "{ hello ~colour }"}) {
    const DFA dfa = compile(QString::fromUtf8(stream));
    EXPECT_TRUE(WordPathEnumerator::accepts(dfa)) << stream;
    EXPECT_TRUE(WordPathEnumerator::create(dfa)) << stream;
  }
}

TEST_F(WordPathTest, RandomRuleBodiesGiveTheWalkersSentences) {
  // Per seed a few concepts and rules: every rule a fast road takes gives
  // the walker's sentences, through each way of writing them.
  int flat = 0, refused = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    RandomRuleBodies bodies(seed, QStringLiteral("s%1c").arg(seed));
    for (const auto& concept : bodies.concepts(1 + static_cast<int>(seed % 4)))
      defineConcept(concept.first, concept.second);
    for (int rule = 0; rule < 6; ++rule) {
      const QString body = bodies.body();
      switch (expectWalkersSentences(compile(body), seed, body.toStdString())) {
        case Road::Flat: ++flat; break;
        case Road::None: ++refused; break;
        default: break;
      }
      if (HasFailure()) return;  // one case is enough to read
    }
  }
  // The bodies reach the flat road and the general walker's.
  EXPECT_GT(flat, 300);
  EXPECT_GT(refused, 200);
}

TEST_F(WordPathTest, RandomRuleGraphsGiveTheWalkersSentences) {
  // Automata with cycles, which only the guarded road walks, and acyclic
  // ones shaped as no body compiles, through concepts defined from bodies.
  int flat = 0, guarded = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    RandomRuleBodies bodies(seed, QStringLiteral("g%1c").arg(seed));
    for (const auto& concept : bodies.concepts(static_cast<int>(seed % 3)))
      defineConcept(concept.first, concept.second);
    const RandomRuleBodies::Graph graph = bodies.graph(2 + static_cast<int>(seed % 7));
    QList<DfaNode*> nodes;
    for (bool accepting : graph.accepting) nodes << node(accepting ? QList<int>{1} : QList<int>{});
    std::string described;
    for (const auto& step : graph.links) {
      DlgElement* element = step.label.startsWith('~') ? static_cast<DlgElement*>(pool.concept(step.label.mid(1)))
                                                       : pool.word(step.label);
      nodes[step.from]->editLinks().push_back(DfaLink(DfaEdge(element), nodes[step.to]));
      described += std::to_string(step.from) + " -" + step.label.toStdString() + "-> " + std::to_string(step.to) + "; ";
    }
    switch (expectWalkersSentences(DFA(nodes.first()), seed, described)) {
      case Road::Flat: ++flat; break;
      case Road::Guarded: ++guarded; break;
      default: break;
    }
    if (HasFailure()) return;
  }
  // Both roads are reached.
  EXPECT_GT(flat, 80);
  EXPECT_GT(guarded, 50);
}

TEST_F(WordPathTest, ATableIsTheSameWhateverWasBuiltBeforeIt) {
  // Builds reuse their work tables: nothing of an earlier build (done,
  // refused half way, or one large enough to give its tables back) may show
  // in a later table.
  const auto describe = [](const DFA& dfa) {
    WordPathTable table;
    std::string out = std::to_string(table.build(dfa)) + ":" + std::to_string(table.startFirst) + "-" +
                      std::to_string(table.startEnd) + ":" + table.words + ":";
    for (size_t i = 0; i < table.steps.size(); ++i) {
      const WordPathTable::Step& step = table.steps[i];
      for (int field : {step.firstStep, step.endStep, step.word, int{step.size}, int{step.isWord},
                        int{step.accepts}, table.textAfter[i], table.depthAfter[i]})
        out += std::to_string(field) + ",";
    }
    return out;
  };
  defineConcept("colour", "{ ( red blue \"light grey\" ) [ very ] }");
  const DFA small = compile("{ ( the a ) ~colour [ lamp ] ( ~colour chair ) }");
  QString many = "{ (";
  for (int i = 0; i < 9000; ++i) many += QStringLiteral(" w%1").arg(i);
  many += " ) ( ";
  for (int i = 0; i < 9000; ++i) many += QStringLiteral(" v%1").arg(i);
  many += " ) }";
  DfaNode* start = node();
  DfaNode* loop = node({1});
  link(start, "a", loop);
  link(loop, "b", start);
  const DFA earlier[] = {compile(many), DFA(start), compile("{ a b * }"), compile("{ ( x y ~colour z ) }")};
  const std::string alone = describe(small);
  EXPECT_EQ(alone.substr(0, 2), "0:");
  for (const DFA& dfa : earlier) {
    describe(dfa);
    EXPECT_EQ(describe(small), alone);
  }
  EXPECT_EQ(describe(earlier[0]).substr(0, 2), "0:");
}

TEST(WalkDrawsTest, DrawsAreUniformInRangeAndFollowTheSeed) {
  // Several draws share one value of the C generator: each must still be
  // uniform, whatever the bounds in between.
  const auto sequence = [](unsigned seed) {
    WalkRandom::setFixedSeed(seed);
    WalkRandom::reseedFromClock();
    WalkDraws draws;
    std::vector<int> out;
    for (int i = 0; i < 60000; ++i) out.push_back(draws.draw(i % 3 == 0 ? 10 : (i % 3 == 1 ? 7 : 1000)));
    return out;
  };
  const std::vector<int> drawn = sequence(11);
  EXPECT_EQ(drawn, sequence(11));
  EXPECT_NE(drawn, sequence(12));
  WalkRandom::clearFixedSeed();
  std::vector<int> tens(10), sevens(7), thousands(10);
  for (size_t i = 0; i < drawn.size(); ++i) {
    const int bound = i % 3 == 0 ? 10 : (i % 3 == 1 ? 7 : 1000);
    ASSERT_GE(drawn[i], 0);
    ASSERT_LT(drawn[i], bound);
    if (bound == 10) ++tens[static_cast<size_t>(drawn[i])];
    if (bound == 7) ++sevens[static_cast<size_t>(drawn[i])];
    if (bound == 1000) ++thousands[static_cast<size_t>(drawn[i] / 100)];
  }
  // 20000 draws per bound: every value within 10% of its share.
  for (int count : tens) EXPECT_NEAR(count, 2000, 200);
  for (int count : sevens) EXPECT_NEAR(count, 20000 / 7, 286);
  for (int count : thousands) EXPECT_NEAR(count, 2000, 200);
  WalkDraws single;
  EXPECT_EQ(single.draw(1), 0);
  EXPECT_EQ(single.draw(0), 0);
}

TEST(WalkDrawsTest, FirstValuesAreThoseOfTheCGeneratorWhichTheyLeaveAlone) {
  for (unsigned seed : {0u, 1u, 7u, 11u, 4242u, 0xFFFFFFFFu}) {
    std::srand(seed);
    const uint64_t first = static_cast<uint64_t>(std::rand());
    const uint64_t second = static_cast<uint64_t>(std::rand());
    // Asked now, and again for a seed remembered: the C generator goes on
    // where it was.
    std::srand(99);
    const int next = std::rand();
    std::srand(99);
    for (int again = 0; again < 2; ++again) {
      uint64_t a = 0;
      uint64_t b = 0;
      WalkRandom::firstValues(seed, a, b);
      EXPECT_EQ(a, first) << seed;
      EXPECT_EQ(b, second) << seed;
    }
#if defined(__GLIBC__)
    EXPECT_EQ(std::rand(), next) << seed;
#else
    (void)next;
#endif
  }
}

TEST(WalkDrawsTest, StartingFromTheClockDrawsAsReseedingDoes) {
  // Walks started from the clock skip the reseed; they must draw what a walk
  // after a reseed draws, also when the seed changes between walks.
  const auto draws = [](WalkDraws walk) {
    std::vector<int> out;
    for (int i = 0; i < 50; ++i) out.push_back(walk.draw(1000));
    return out;
  };
  for (unsigned seed : {11u, 11u, 12u, 11u}) {
    WalkRandom::setFixedSeed(seed);
    WalkRandom::reseedFromClock();
    const std::vector<int> reseeded = draws(WalkDraws());
    WalkDraws started;
    started.startFromClock();
    EXPECT_EQ(draws(started), reseeded) << seed;
  }
  WalkRandom::clearFixedSeed();
}

}  // namespace
