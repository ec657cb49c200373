// The approximate matcher's alignment: costs, acceptance, traces.
#include <gtest/gtest.h>

#include <string>

#include "matching/approximatematcher.h"
#include "matcher_support.h"

namespace ZE {
namespace Dialog {
namespace {

using test::HandModel;

// Each case builds its own one-rule model, because the threshold is fixed when the matcher is
// made. The normalised distances follow the table: "hello there" against "hello world" is one
// substitution over two elements, 0.5. That is rejected at threshold 0.8 and accepted at 0.4.
TEST(ApproximateMatcherTest, AlignmentTable) {
  struct Case {
    const char* rule;
    const char* input;
    float threshold;
    bool accepted;
    // Cost divided by the rule's element count: one insertion of cost 1 into a three-element rule
    // gives 1/3.
    float distance;  // normalised, when accepted
    const char* text;
  };
  const Case cases[] = {
      {"hello there", "hello there", 0.99f, true, 0.0f,
       "hello there [MATCH hello, hello (0.0); MATCH there, there (0.0)]"},
      // One extra word: one deletion over two elements.
      {"hello there", "hello big there", 0.4f, true, 0.5f,
       "hello hello there [MATCH hello, hello (0.0); DEL big (1.0); MATCH there, there (0.0)]"},
      {"hello big there", "hello there", 0.6f, true, 1.0f / 3.0f,
       "hello big there [MATCH hello, hello (0.0); INS big (1.0); MATCH there, there (0.0)]"},
      {"hello there", "hello world", 0.8f, false, 0.0f, nullptr},
      {"hello there", "hello world", 0.4f, true, 0.5f,
       "hello there [MATCH hello, hello (0.0); SUB world, there (1.0)]"},
      {"*", "anything", -10.0f, false, 0.0f, nullptr},  // no matched element
      {"hello *", "hello big world", 0.99f, true, 0.0f, nullptr},
      {"hello *", "hello big bad world", 0.99f, true, 0.0f, nullptr},
      {"^exact hello", "hello", 0.99f, true, 0.0f, nullptr},  // exact elements do not matter here
      {"~blocked", "hello", 0.0f, false, 0.0f, nullptr},      // a concept blocks: count + 2
      {"hello ~blocked", "hello", -1.0f, true, 1.5f, nullptr},
  };
  for (const Case& each : cases) {
    HandModel model;
    ModelRule* rule = model.rule();
    model.add(QString::fromUtf8(each.rule), rule);
    SCOPED_TRACE(std::string(each.rule) + " / " + each.input);
    ApproximateMatcher matcher(model.automaton(), model.rules, each.threshold);
    MatchingResultPtr result = matcher.match(model.input(QString::fromUtf8(each.input)));
    // Rejection shows as the result not naming this rule, so an empty result and a result for some
    // other rule both count.
    ASSERT_EQ(result->getRule() == rule, each.accepted);
    // Distance and trace mean nothing for a rejected input, so checks stop here.
    if (!each.accepted) continue;
    EXPECT_FLOAT_EQ(result->getBestDistance(), each.distance);
    // A null text skips the trace check, as for the wildcard, exact and concept cases.
    if (each.text) {
      EXPECT_EQ(result->getText(), QString::fromUtf8(each.text));
    }
  }
}

// The threshold of -5 accepts even a costly path. Making a substitution cost exactly a deletion
// plus an insertion creates a tie. The trace must show one SUB of cost 2.0 rather than DEL plus
// INS. With one rule element, the distance is 2.0 / 1.
TEST(ApproximateMatcherTest, TiesKeepTheDiagonal) {
  HandModel model;
  ModelRule* rule = model.rule();
  model.add(QStringLiteral("a"), rule);
  ApproximateMatcher matcher(model.automaton(), model.rules, -5.0f);
  ApproximateMatcher::Costs costs;
  costs.substitution = 2.0f;  // substitution 2 = deletion 1 + insertion 1
  matcher.setCosts(costs);
  MatchingResultPtr result = matcher.match(model.input(QStringLiteral("b")));
  ASSERT_EQ(result->getRule(), rule);
  EXPECT_EQ(result->getText(), QStringLiteral("a [SUB b, a (2.0)]"));
  EXPECT_FLOAT_EQ(result->getBestDistance(), 2.0f);
}

// Case differences cost nothing ("Hello" against "hello"), and a wildcard replaces any word for
// free. Inserting a concept is free, but substituting a concept for a word costs the full 1.0.
TEST(ApproximateMatcherTest, CostsOfElementsAndWords) {
  HandModel model;
  ApproximateMatcher matcher(model.automaton(), model.rules, 0.5f);
  DlgElement* wildcard = model.elements->get(QStringLiteral("*"), ElementType::Open);
  DlgElement* hello = model.word(QStringLiteral("hello"));
  DlgElement* concept = model.elements->getConcept(QStringLiteral("colors"), QStringLiteral("enu"));
  EXPECT_EQ(matcher.deletionCost(hello), 1.0f);
  EXPECT_EQ(matcher.insertionCost(hello), 1.0f);
  EXPECT_EQ(matcher.insertionCost(concept), 0.0f);
  EXPECT_EQ(matcher.substitutionCost(hello, model.word(QStringLiteral("Hello"))), 0.0f);
  EXPECT_EQ(matcher.substitutionCost(hello, model.word(QStringLiteral("help"))), 1.0f);
  EXPECT_EQ(matcher.substitutionCost(wildcard, hello), 0.0f);
  EXPECT_EQ(matcher.substitutionCost(concept, hello), 1.0f);
}

TEST(ApproximateMatcherTest, CapturesMarkersAndAnEmptyInput) {
  HandModel model;
  ModelRule* rule = model.rule(6);
  model.add(QStringLiteral("^less call _* now"), rule);
  ApproximateMatcher matcher(model.automaton(), model.rules, 0.5f);
  MatchingResultPtr result = matcher.match(model.input(QStringLiteral("call my mother now")));
  ASSERT_EQ(result->getRule(), rule);
  // The `_*` capture is numbered "1" and holds every word it covered, joined by a space.
  EXPECT_EQ(result->getVariables(), (Variables{{"1", "my mother"}}));
  EXPECT_TRUE(result->hasWildcardVariables());
  // The priority marker is kept along the path (it is the first element).
  EXPECT_EQ(result->getResults().firstKey(), 0);
  // An empty input yields an empty result rather than a match.
  EXPECT_TRUE(matcher.match(TokenizedInput())->isEmpty());
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
