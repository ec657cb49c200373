// The link index of nodes with many links: never misses a link that can take
// the word, and the fast walk through it answers as the plain walk does. The
// walk's road for plain words compares as the word's own consumption, and a
// concept is skipped only when its start cannot take the word.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <memory>
#include <string>

#include "elements/dlgword.h"
#include "matching/dfalinkindex.h"
#include "matching/fastapproximatematcher.h"
#include "matching/fastmatcher.h"
#include "matcher_support.h"

namespace ZE {
namespace Dialog {
namespace {

using test::HandModel;

// Fifteen links from one start node, enough for the node to get an index: names shorter and longer
// than four characters, case pairs ("ab"/"AB"), accents, "ß", digits, a mark, a wildcard, a
// concept and a word whose capital K later meets the Kelvin sign.
const char* kRuleWords[] = {"hello", "Robot", "ab", "AB", "x", "coffee", "été", "Straße", "teas", "tea",
                            "12", "?", "*", "~colors", "KELVIN"};
// Heard words that probe the index: case changes, plurals, prefixes, truncations, a misspelling,
// full-width case folds (the Kelvin sign, dotted capital I, titlecase ǅ) and a word no rule has.
const char* kHeard[] = {"hello", "HELLO", "hellos", "ahello", "hell", "robot", "robots", "ab", "Ab", "abc",
                        "x", "X", "coffees", "cofee", "été", "ÉTÉ", "étés", "straße", "STRASSE", "tea",
                        "teas", "steas", "12", "?", "\u212Aelvin", "kelvins", "İ", "ǅ", "zzz"};

// For every heard first word, any link whose element consumes it must be among the index's
// candidates; the index may offer more, never fewer.
TEST(DfaLinkIndexTest, CandidatesHoldEveryLinkThatTakesTheWord) {
  HandModel model;
  for (const char* word : kRuleWords) model.add(QString::fromUtf8(word), model.rule());
  const DfaLinkIndex* index = DfaLinkIndex::of(model.start);
  ASSERT_NE(index, nullptr);
  const std::vector<DfaLink>& links = model.start->getLinks();
  for (const char* heard : kHeard) {
    const TokenizedInput input = model.input(QString::fromUtf8(heard));
    ASSERT_FALSE(input.words.isEmpty()) << heard;
    std::vector<int> candidates;
    // A false return means the index gives no narrowing for this word, so there is no candidate
    // list to check.
    if (!index->candidates(input.words.first(), candidates)) continue;  // the walk then tests every link
    for (size_t i = 0; i < links.size(); ++i) {
      QList<DlgElement*> rest = input.words;
      QString words;
      float cost = 0.0f;
      // consume() works on a fresh copy of the input for each link, since a successful consume
      // removes the word it took.
      if (links[i].edge.element->consume(rest, words, cost)) {
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), static_cast<int>(i)))
            << heard << " misses " << links[i].edge.element->getName().toStdString();
      }
    }
    // binary_search above is only meaningful on a sorted list, so the order is checked too.
    EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
  }
  // A node with few links has no index; a changed node drops its index.
  HandModel small;
  // With a single link the start node gets no index at all.
  small.add(QStringLiteral("hello"), small.rule());
  EXPECT_EQ(DfaLinkIndex::of(small.start), nullptr);
  // Adding a link must drop the node's cached index; of() then builds a new one that includes the
  // new link.
  model.add(QStringLiteral("another"), model.rule());
  EXPECT_EQ(model.start->getCache(), nullptr);
  EXPECT_NE(DfaLinkIndex::of(model.start), nullptr);
}

// Each word is added alone and followed by "_*", so after the first word the walk either accepts
// or captures the tail; the tails " red" and " blue sky" also reach the colors concept.
TEST(DfaLinkIndexTest, TheWalkThroughTheIndexAnswersAsThePlainWalk) {
  HandModel model;
  for (const char* word : kRuleWords) {
    model.add(QString::fromUtf8(word), model.rule());
    model.add(QString::fromUtf8(word) + QStringLiteral(" _*"), model.rule());
  }
  model.concept(QStringLiteral("colors"), {QStringLiteral("red"), QStringLiteral("blue")});
  ASSERT_NE(DfaLinkIndex::of(model.start), nullptr);
  // Rule lines with their matched texts, then the count and best distance, so any difference
  // between the two walks shows in the comparison.
  auto describe = [](const MatchingResultPtr& result) {
    QStringList out;
    for (const auto& each : result->getRuleTexts()) out << QString::number(each.first->getLine()) + each.second;
    out << QString::number(result->count()) << QString::number(static_cast<double>(result->getBestDistance()));
    return out;
  };
  for (const char* heard : kHeard) {
    for (const char* tail : {"", " red", " blue sky"}) {
      const TokenizedInput input = model.input(QString::fromUtf8(heard) + QString::fromUtf8(tail));
      SCOPED_TRACE(std::string(heard) + tail);
      for (bool approximate : {false, true}) {
        std::unique_ptr<FastMatcher> indexed(approximate ? new FastApproximateMatcher(model.automaton(), model.rules)
                                                         : new FastMatcher(model.automaton(), model.rules));
        std::unique_ptr<FastMatcher> plain(approximate ? new FastApproximateMatcher(model.automaton(), model.rules)
                                                       : new FastMatcher(model.automaton(), model.rules));
        // Same matcher kind with the index turned off: the plain walk that tests every link.
        plain->setLinkIndex(false);
        EXPECT_EQ(describe(indexed->match(input)), describe(plain->match(input)));
      }
    }
  }
}


// The comparison a word made before it had a road of its own: lower-cased
// copies for short names, a case-insensitive search for tolerant ones.
// The distance of a one-step path of cost `cost`.
float oneStepScore(float cost) {
  // A one-element path whose distance is the step's cost, scored as the walk scores it.
  MatcherState state;
  state.distance += cost;
  state.elementCount = 1;
  return state.score();
}

// Names of four or more characters accept a token that contains them ignoring case, with distance
// the length difference, if that is below 2: "hello" takes "hellos" at 1.0 but not "ahellos" at
// 2.0. Shorter names need equal lower-cased text and leave distance as given.
bool referenceTakes(const QString& name, const QString& token, float& distance) {
  if (name.size() >= 4) {
    distance = static_cast<float>(std::abs(token.size() - name.size()));
    return distance < 2.0f && token.indexOf(name, 0, Qt::CaseInsensitive) >= 0;
  }
  return token.toLower() == name.toLower();
}

TEST(DfaLinkIndexTest, ThePlainWordRoadComparesAsTheWordsOwnConsumption) {
  struct Case {
    const char* name;
    const char* heard;
  };
  // Pairs at the edges of both branches: length-difference 1 and 2, short names against one extra
  // letter, and case folds that change length or have no one-to-one lower case.
  const Case cases[] = {
      {"hello", "hello"},  {"hello", "HeLLo"},   {"hello", "hellos"},  {"hello", "ahello"},    {"hello", "hell"},
      {"hello", "ahellos"}, {"hello", "hallo"},  {"ab", "AB"},         {"Ab", "aB"},           {"ab", "abc"},
      {"ab", "a"},         {"x", "X"},           {"x", "y"},           {"été", "ÉTÉ"},         {"été", "ete"},
      {"étés", "ÉTÉS"},    {"étés", "aÉTÉS"},    {"Straße", "STRASSE"}, {"straße", "Straßen"}, {"İ", "i"},
      {"i", "İ"},          {"σ", "ς"},           {"ǅ", "ǆ"},           {"k", "\u212A"},        {"1a", "1A"},
      {"o'k", "O'K"},      {"abc", "ab\u00E7"}, {"abcd", "ABCD"},     {"abcd", "xABCD"},      {"abcd", "ABC"}};
  for (const Case& each : cases) {
    const QString name = QString::fromUtf8(each.name);
    const QString heard = QString::fromUtf8(each.heard);
    SCOPED_TRACE(std::string(each.name) + " / " + each.heard);
    float expectedDistance = 0.0f;
    const bool expected = referenceTakes(name, heard, expectedDistance);

    DlgWord word(name);
    DlgWord token(heard);
    float distance = 0.0f;
    // takes(), match() and consume() must each agree with the reference, and takes() must report
    // the same distance.
    EXPECT_EQ(word.takes(heard, distance), expected);
    EXPECT_EQ(distance, expectedDistance);
    EXPECT_EQ(word.match(heard), expected);
    // The token appears twice so that a successful consume visibly removes exactly one, leaving
    // one; a failed one leaves both.
    QList<DlgElement*> input{&token, &token};
    QString bound;
    distance = 0.0f;
    EXPECT_EQ(word.consume(input, bound, distance), expected);
    EXPECT_EQ(input.size(), expected ? 1 : 2);
    // On success the bound text is the rule's own name, not the heard spelling.
    EXPECT_EQ(bound, expected ? name : QString());

    // The fast walk over a one-link node takes the plain-word road.
    HandModel walk;
    walk.add(name, walk.rule());
    const TokenizedInput tokens = walk.input(heard);
    // The tokenizer may not turn the heard text into exactly one token; then a one-link walk
    // cannot be compared word for word and the case stops here.
    if (tokens.words.size() != 1)
      continue;
    float walkDistance = 0.0f;
    // The reference is recomputed on the tokenizer's word, which may differ from the raw text.
    const bool walkExpected = referenceTakes(name, tokens.words.first()->getName(), walkDistance);
    const MatchingResultPtr result = FastMatcher(walk.automaton(), walk.rules).match(tokens);
    EXPECT_EQ(!result->isEmpty(), walkExpected);
    if (walkExpected) {
      // The walk's best distance must equal one step scored at the reference's cost.
      EXPECT_EQ(result->getBestDistance(), oneStepScore(walkDistance));
    }
  }
}

// Concepts whose first words differ in case, accent and length, a multi-word value, and a rule
// where the concept follows a plain word, to check that the index passes over a concept only when
// none of its starts can take the word.
TEST(DfaLinkIndexTest, AConceptIsSkippedOnlyWhenItsStartCannotTakeTheWord) {
  HandModel model;
  model.concept(QStringLiteral("colors"),
                {QStringLiteral("red"), QStringLiteral("Yellow"), QStringLiteral("été"), QStringLiteral("blue sky")});
  // "open" starts with a capturing wildcard, so its start takes any word and the index must never
  // pass over it.
  model.concept(QStringLiteral("open"), {QStringLiteral("_*"), QStringLiteral("dark red")});
  model.add(QStringLiteral("~colors"), model.rule());
  model.add(QStringLiteral("~colors now"), model.rule());
  model.add(QStringLiteral("_~open"), model.rule());
  model.add(QStringLiteral("hello ~colors"), model.rule());
  auto describe = [](const MatchingResultPtr& result) {
    QStringList out;
    for (const auto& each : result->getRuleTexts()) out << QString::number(each.first->getLine()) + each.second;
    for (Rule* rule : result->getRules()) {
      const Variables variables = result->getRuleVariables(rule);
      for (auto it = variables.constBegin(); it != variables.constEnd(); ++it) out << it.key() + "=" + it.value();
    }
    out << QString::number(result->count()) << QString::number(static_cast<double>(result->getBestDistance()));
    return out;
  };
  // Includes an empty input, a word no rule has and inputs that only partly match, so rejections
  // are compared as well as acceptances.
  const char* heard[] = {"red",       "RED",       "reds",        "yellow",     "YELLOWS",      "ayellow", "yello",
                         "ÉTÉ",       "ete",       "blue sky",    "BLUE sky now", "dark red", "hello red",
                         "hello Yellows", "now", "", "red now", "green"};
  int accepted = 0;
  for (const char* text : heard) {
    SCOPED_TRACE(text);
    const TokenizedInput input = model.input(QString::fromUtf8(text));
    for (bool approximate : {false, true}) {
      std::unique_ptr<FastMatcher> checked(approximate ? new FastApproximateMatcher(model.automaton(), model.rules)
                                                       : new FastMatcher(model.automaton(), model.rules));
      std::unique_ptr<FastMatcher> plain(approximate ? new FastApproximateMatcher(model.automaton(), model.rules)
                                                     : new FastMatcher(model.automaton(), model.rules));
      plain->setLinkIndex(false);
      const QStringList answer = describe(checked->match(input));
      EXPECT_EQ(answer, describe(plain->match(input)));
      // describe always ends with count and distance, so more than two entries means some rule
      // text or variable was listed.
      accepted += answer.size() > 2 ? 1 : 0;
    }
  }
  // Guards against the comparison passing only because both walks reject everything.
  EXPECT_GT(accepted, 10);
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
