// The Markov sentence generator: what it learns, the sequences it allows,
// the proportions of its choices under a fixed seed, and the lengths no
// learned sentence fits.
#include <gtest/gtest.h>

#include <QMap>

#include "generation/markovcsp.h"
#include "generation/markovgenerator.h"
#include "generation/markovgeneratorprivate.h"
#include "generation/walkrandom.h"
#include "xu/log.h"
#include "zeerror.h"

using namespace ZE::Dialog;

namespace {

QStringList words(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); }

class MarkovGeneratorTest : public ::testing::Test {
protected:
  MarkovGeneratorTest() { WalkRandom::setFixedSeed(17); }
  ~MarkovGeneratorTest() override { WalkRandom::clearFixedSeed(); }

  // How often each sequence comes out of `runs` generations of `length`.
  static QMap<QString, int> tally(MarkovGenerator& generator, int length, int runs) {
    QMap<QString, int> counts;
    for (int i = 0; i < runs; ++i) ++counts[generator.generate(length).join(QLatin1Char(' '))];
    return counts;
  }

  xu::log::CapturingSink quiet;  // the arc-consistency timings
};

TEST_F(MarkovGeneratorTest, LearnedSentencesComeOutInEqualShares) {
  MarkovGenerator generator;
  generator.addSentence(words("a b c"));
  generator.addSentence(words("a b d"));
  const QMap<QString, int> counts = tally(generator, 3, 2000);
  EXPECT_EQ(counts.keys(), (QStringList{"a b c", "a b d"}));
  EXPECT_NEAR(counts.value("a b c") / 2000.0, 0.5, 0.05);
}

TEST_F(MarkovGeneratorTest, AShorterSentenceEndsEarly) {
  MarkovGenerator generator;
  generator.addSentence(words("a b"));
  EXPECT_EQ(generator.generate(5), words("a b"));
}

TEST_F(MarkovGeneratorTest, NoLearnedSentenceFitsTheLength) {
  MarkovGenerator generator;
  generator.addSentence(words("a b c"));
  try {
    generator.generate(2);
    FAIL() << "a length no sentence fits must throw";
  } catch (const ZE::ZEError& error) {
    EXPECT_STREQ(error.what(), "\tDialogModel::Achieve DAC\n\tThere are no solutions for this problem");
  }
  // Nothing was cached for the failed length: the generator still works.
  EXPECT_EQ(generator.generate(3), words("a b c"));
  EXPECT_THROW(generator.generate(2), ZE::ZEError);

  MarkovGenerator empty;
  for (int length : {-1, 0, 1, 4}) EXPECT_THROW(empty.generate(length), ZE::ZEError) << length;
}

TEST_F(MarkovGeneratorTest, AnEmptySentenceGivesAnEmptyList) {
  MarkovGenerator generator;
  generator.addSentence(QStringList());
  for (int length : {0, 2}) EXPECT_TRUE(generator.generate(length).isEmpty()) << length;
}

TEST_F(MarkovGeneratorTest, ThePairContextNarrowsTheChoiceAndFallsBack) {
  MarkovGenerator generator;
  generator.addSentence(words("x a b"));
  generator.addSentence(words("y a c"));
  EXPECT_EQ(generator.getPrivate()->nodes.value("a")->toString(QString()),
            QStringLiteral("a -> [b: 1, c: 1]\n  xa -> [b: 1]\n  ya -> [c: 1]\n"));
  // After "x a" only b, after "y a" only c.
  EXPECT_EQ(tally(generator, 3, 200).keys(), (QStringList{"x a b", "y a c"}));

  // Here the pair (x, a) knows only b, which cannot end a sequence of three
  // words; the choice falls back on what follows a alone.
  MarkovGenerator fallback;
  fallback.addSentence(words("x a b c"));
  fallback.addSentence(words("y a d"));
  EXPECT_EQ(tally(fallback, 3, 200).keys(), (QStringList{"x a d", "y a d"}));
  EXPECT_EQ(tally(fallback, 4, 200).keys(), (QStringList{"x a b c", "y a d"}));
}

TEST_F(MarkovGeneratorTest, WeightedChoiceFollowsTheLearnedCounts) {
  MarkovGeneratorPrivate chain;
  for (int i = 0; i < 3; ++i) chain.addSentence(words("a b"));
  chain.addSentence(words("a c"));
  MarkovCsp problem = chain.xGetCsp(2);
  std::mt19937 random(5);
  QMap<QString, int> counts;
  for (int i = 0; i < 4000; ++i) ++counts[problem.solve(QStringList(), random).mid(1, 2).join(' ')];
  EXPECT_EQ(counts.keys(), (QStringList{"a b", "a c"}));
  EXPECT_NEAR(counts.value("a b") / 4000.0, 0.5, 0.05);  // uniform by default

  problem.setWeighted(true);
  counts.clear();
  for (int i = 0; i < 4000; ++i) ++counts[problem.solve(QStringList(), random).mid(1, 2).join(' ')];
  EXPECT_NEAR(counts.value("a b") / 4000.0, 0.75, 0.04);
  EXPECT_EQ(counts.value("a b") + counts.value("a c"), 4000);
}

TEST_F(MarkovGeneratorTest, ProblemsOfSeveralLengthsKeepToTheirOwnDomains) {
  // The problems of every length share the word nodes and mark them; a mark
  // another problem left must never pass for membership of this one's domain
  // (here it once let "a d" out at length 1).
  MarkovGenerator generator;
  generator.addSentence(words("a a"));
  generator.addSentence(words("a d b a a"));
  generator.generate(3);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(generator.generate(1), words("a"));
  xu::log::CapturingSink errors;
  for (int i = 0; i < 50; ++i)
    for (int length = 1; length <= 6; ++length) {
      const QStringList sequence = generator.generate(length);
      EXPECT_TRUE(!sequence.isEmpty() && sequence.size() <= length) << sequence.join(' ').toStdString();
    }
  for (const auto& record : errors.records()) EXPECT_GT(record.level, 2) << record.text;  // no dead end
}

TEST_F(MarkovGeneratorTest, CopiesLearnApart) {
  MarkovGenerator original;
  original.addSentence(words("a b"));
  original.generate(2);  // a cached problem, copied too
  MarkovGenerator copy(original);
  copy.addSentence(words("c d"));
  MarkovGenerator assigned;
  assigned = copy;
  assigned.addSentence(words("e f"));
  EXPECT_EQ(tally(original, 2, 100).keys(), (QStringList{"a b"}));
  // The copy's problem of length 2 was solved before it learned "c d".
  EXPECT_EQ(tally(copy, 2, 100).keys(), (QStringList{"a b"}));
  EXPECT_EQ(tally(copy, 3, 200).keys(), (QStringList{"a b", "c d"}));
  EXPECT_EQ(tally(assigned, 3, 300).keys(), (QStringList{"a b", "c d", "e f"}));
}

TEST_F(MarkovGeneratorTest, ASeedGivesTheSameSequences) {
  auto run = [] {
    MarkovGenerator generator;
    for (const char* sentence : {"the cat sat", "the dog sat down", "a cat ran", "the cat ran away"})
      generator.addSentence(words(sentence));
    QStringList out;
    for (int i = 0; i < 20; ++i) out << generator.generate(4).join(' ');
    return out;
  };
  WalkRandom::setFixedSeed(3);
  const QStringList first = run();
  WalkRandom::setFixedSeed(3);
  EXPECT_EQ(run(), first);
}

}  // namespace
