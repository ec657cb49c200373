// The fast road of sentence generation must give what the general DFA walker
// gives on automata of plain words: the same sentences, each once, in the
// same order below each of the start state's links.
#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QStringList>

#include "../compiler/automaton_support.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfanode.h"
#include "generation/dfainstantiator.h"
#include "generation/walkrandom.h"
#include "generation/wordpathenumerator.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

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
    n->getRuleIds() = ruleIds;
    handMade.append(n);
    return n;
  }
  void link(DfaNode* from, const char* word, DfaNode* to) {
    from->getLinks().push_back(DfaLink(DfaEdge(pool.word(word)), to));
  }

  static QStringList walk(const DFA& dfa) {
    DfaInstantiator walker(dfa, true);
    QStringList out;
    QString sentence;
    while (walker.nextSentence(sentence))
      if (!sentence.isEmpty()) out << sentence;
    return out;
  }
  static QStringList enumerate(const DFA& dfa) {
    WordPathEnumerator walk(dfa);
    QStringList out;
    const char* data = nullptr;
    int size = 0;
    while (walk.next(data, size)) out << QString::fromUtf8(data, size);
    return out;
  }
  // The sentences in order, per first word (one start link each).
  static QHash<QString, QStringList> byFirstWord(const QStringList& sentences) {
    QHash<QString, QStringList> out;
    for (const QString& sentence : sentences) out[sentence.section(' ', 0, 0)] << sentence;
    return out;
  }
  void expectSameAsWalker(const DFA& dfa) {
    ASSERT_TRUE(WordPathEnumerator::accepts(dfa));
    for (unsigned seed : {1u, 7u, 1234u}) {
      WalkRandom::setFixedSeed(seed);
      const QStringList expected = walk(dfa);
      const QStringList got = enumerate(dfa);
      EXPECT_EQ(got.size(), QSet<QString>(got.begin(), got.end()).size()) << "repeated sentence";
      EXPECT_EQ(byFirstWord(got), byFirstWord(expected)) << got.join('|').toStdString() << "\n vs "
                                                         << expected.join('|').toStdString();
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
       })
    expectSameAsWalker(compile(QString::fromUtf8(stream)));
}

TEST_F(WordPathTest, CyclesAndSelfLinksAreNotFollowed) {
  DfaNode* start = node();
  DfaNode* one = node({1});
  DfaNode* two = node({1});
  DfaNode* dead = node();
  link(start, "a", one);
  link(start, "z", dead);
  link(one, "b", two);
  link(two, "c", one);    // back up the path
  link(two, "d", two);    // self-link
  link(two, "e", start);  // back to the start
  link(one, "x", dead);
  expectSameAsWalker(DFA(start));
  WalkRandom::setFixedSeed(3);
  const QStringList sentences = enumerate(DFA(start));
  EXPECT_EQ(QSet<QString>(sentences.begin(), sentences.end()), (QSet<QString>{"a b", "a"}));
}

TEST_F(WordPathTest, OnlyPlainWordsTakeTheFastRoad) {
  EXPECT_FALSE(WordPathEnumerator::accepts(DFA()));
  for (const char* stream : {"{ hello * }", "{ hello ~colour }", "{ @rand ( a b ) }", "{ a !blocked }",
                             "{ a %mark }"})
    EXPECT_FALSE(WordPathEnumerator::accepts(compile(QString::fromUtf8(stream)))) << stream;
  EXPECT_TRUE(WordPathEnumerator::accepts(compile("{ a ( b c ) }")));
}

}  // namespace
