// The ranking of a match call's candidates and the choice among ties.
#include <gtest/gtest.h>

#include <QSet>
#include <QtGlobal>
#include <boost/make_shared.hpp>
#include <memory>
#include <vector>

#include "compiler/modelrule.h"
#include "matching/matchingresult.h"

namespace ZE {
namespace Dialog {
namespace {

// Every fake rule made through `rule` stays in `owned` until the test ends, so the Rule pointers
// given to MatchingResult stay valid through all of its calls.
class MatchingResultTest : public ::testing::Test {
protected:
  Rule* rule(int id) {
    owned.emplace_back(ModelRule::createFake(id));
    return owned.back().get();
  }
  // Every call records an element count of 2 and the context "ctx". Tests therefore vary only the
  // priority, distance, rule, text, variables and wildcard flag.
  static void add(MatchingResult& result, int priority, float distance, Rule* rule, const QString& text = QString(),
                  const Variables& variables = Variables(), bool wildcard = false) {
    result.addResult(priority, distance, rule, variables, wildcard, 2, text, QStringLiteral("ctx"));
  }
  std::vector<std::unique_ptr<ModelRule>> owned;
};

TEST_F(MatchingResultTest, AnEmptyResultAnswersNeutralValues) {
  MatchingResult result;
  EXPECT_TRUE(result.isEmpty());
  EXPECT_EQ(result.getRule(), nullptr);
  EXPECT_EQ(result.getRuleId(), -1);
  EXPECT_EQ(result.getBestDistance(), -1.0f);
  EXPECT_EQ(result.count(), 0);
  EXPECT_FALSE(result.hasResolvedVariables());
  EXPECT_FALSE(result.hasWildcardVariables());
  EXPECT_EQ(result.getElementCount(), 0);
  EXPECT_TRUE(result.getText().isEmpty());
  EXPECT_TRUE(result.getVariables().isEmpty());
  EXPECT_TRUE(result.getRuleTexts().isEmpty());
}

TEST_F(MatchingResultTest, PriorityFirstThenDistance) {
  struct Case {
    int priorityA;
    float distanceA;
    int priorityB;
    float distanceB;
    bool expectB;
  };
  // In the last case, priority 0 beats -1 even though both distances are 0, so a negative priority
  // is ranked below zero rather than ignored.
  const Case cases[] = {
      {3, 0.1f, 5, 0.9f, true},   // the higher priority wins over a better distance
      {4, 0.2f, 4, 0.1f, true},   // same priority: the lower distance
      {4, 0.1f, 4, 0.2f, false},
      {0, 0.0f, -1, 0.0f, false},
  };
  for (const Case& each : cases) {
    MatchingResult result;
    Rule* a = rule(1);
    Rule* b = rule(2);
    add(result, each.priorityA, each.distanceA, a, QStringLiteral("a"));
    add(result, each.priorityB, each.distanceB, b, QStringLiteral("b"));
    EXPECT_EQ(result.getRule(), each.expectB ? b : a);
    EXPECT_EQ(result.getText(), each.expectB ? QStringLiteral("b") : QStringLiteral("a"));
    EXPECT_EQ(result.getBestDistance(), each.expectB ? each.distanceB : each.distanceA);
    EXPECT_EQ(result.getRules().first(), each.expectB ? b : a);
    // The text list keeps candidates of one priority only. With 4 and 4 both entries stay; with 3
    // against 5, only b's entry remains.
    EXPECT_EQ(result.getRuleTexts().size(), each.priorityA == each.priorityB ? 2 : 1);
  }
}

TEST_F(MatchingResultTest, TiesAreDrawnOnceAndEitherCanWin) {
  Rule* a = rule(1);
  Rule* b = rule(2);
  QSet<Rule*> drawn;
  // Seeding before each result makes the draw between equal candidates repeatable. The loop stops
  // as soon as both rules have won once, or after 64 seeds.
  for (uint seed = 1; seed <= 64 && drawn.size() < 2; ++seed) {
// qsrand is deprecated, so the warning is silenced around this one call only.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    qsrand(seed);
QT_WARNING_POP
    MatchingResult result;
    add(result, 4, 0.5f, a);
    add(result, 4, 0.5f, b);
    Rule* first = result.getRule();
    ASSERT_TRUE(first == a || first == b);
    // The pick is kept, also after a better candidate comes in.
    add(result, 9, 0.0f, rule(3));
    EXPECT_EQ(result.getRule(), first);
    // A second read gives the same rule, so reading does not draw again.
    EXPECT_EQ(result.getRule(), first);
    drawn.insert(first);
  }
  EXPECT_EQ(drawn.size(), 2);
}

TEST_F(MatchingResultTest, ARuleIsRecordedAgainOnlyAtABetterDistance) {
  Rule* a = rule(1);
  MatchingResult same;
  add(same, 4, 0.5f, a, QStringLiteral("first"));
  // Same rule, same distance: the call is dropped, and the count and text stay those of the first
  // call.
  add(same, 4, 0.5f, a, QStringLiteral("second"));
  EXPECT_EQ(same.count(), 1);
  EXPECT_EQ(same.getText(), QStringLiteral("first"));

  MatchingResult better;
  add(better, 4, 0.5f, a, QStringLiteral("first"), Variables{{"1", "x"}}, true);
  // At 0.3, below 0.5, the same rule is recorded again as a second entry, and its text becomes the
  // current one.
  add(better, 4, 0.3f, a, QStringLiteral("second"), Variables(), false);
  EXPECT_EQ(better.count(), 2);
  EXPECT_EQ(better.getRules(), (QList<Rule*>{a, a}));
  EXPECT_EQ(better.getText(), QStringLiteral("second"));
  EXPECT_FLOAT_EQ(better.getBestDistance(), 0.3f);
  // An empty table keeps the earlier variables; the wildcard flag follows the last call.
  EXPECT_EQ(better.getVariables(), (Variables{{"1", "x"}}));
  EXPECT_FALSE(better.hasWildcardVariables());
  EXPECT_EQ(better.getContext(), QStringLiteral("ctx"));
}

TEST_F(MatchingResultTest, ResolvedVariablesHaveNoPlaceholder) {
  const struct {
    Variables variables;
    bool resolved;
  } cases[] = {
      {Variables(), true},
      {Variables{{"1", "paris"}}, true},
      {Variables{{"1", "<...>"}}, false},
      {Variables{{"1", "to <...> now"}, {"2", "x"}}, false},
      {Variables{{"1", "<..>"}}, true},
  };
  for (const auto& each : cases) {
    MatchingResult result;
    add(result, 1, 0.1f, rule(1), QString(), each.variables);
    EXPECT_EQ(result.hasResolvedVariables(), each.resolved);
  }
}

TEST_F(MatchingResultTest, MergeTakesTheOtherListsAndRuleData) {
  Rule* a = rule(1);
  Rule* b = rule(2);
  MatchingResult mine;
  add(mine, 4, 0.5f, a, QStringLiteral("mine"));
  add(mine, 2, 0.5f, b, QStringLiteral("mine b"), Variables(), true);
  auto other = boost::make_shared<MatchingResult>();
  add(*other, 4, 0.5f, b, QStringLiteral("other"), Variables{{"1", "v"}}, false);
  mine.merge(other);
  // The (4, 0.5) list is replaced; b keeps its wildcard mark and gets the other's text.
  EXPECT_EQ(mine.getRules(), (QList<Rule*>{b, b}));
  // b's variables now come from the other result, since its (4, 0.5) entry carried {1: v} and
  // mine's carried none.
  EXPECT_EQ(mine.getRuleVariables(b), (Variables{{"1", "v"}}));
  EXPECT_EQ(mine.getRuleTexts(), (QList<QPair<Rule*, QString>>{qMakePair(b, QStringLiteral("other"))}));
  // The wildcard mark comes from b's priority-2 entry in mine, because the merged entry had the
  // flag false.
  EXPECT_TRUE(mine.hasWildcardVariables());
  // xAddRule records a rule and nothing else.
  MatchingResult plain;
  plain.xAddRule(0, 0.0f, a);
  EXPECT_EQ(plain.getRule(), a);
  EXPECT_TRUE(plain.getText().isEmpty());
}

TEST_F(MatchingResultTest, ATextLeftToAWriterIsWrittenWhenRead) {
  class Writer : public MatchedTextWriter {
  public:
    explicit Writer(int& writes) : writes_(writes) {}
    QString write() const override {
      ++writes_;
      return QStringLiteral("written");
    }

  private:
    int& writes_;
  };
  int writes = 0;
  // Writer counts its write calls through a reference, so the test can see when, and how often,
  // the result asks for the text.
  const auto writer = std::make_shared<Writer>(writes);
  Rule* a = rule(1);
  Rule* b = rule(2);
  MatchingResult result;
  result.addResult(3, 0.5f, a, 4, writer);
  // addResult stores the writer without calling it.
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(result.getText(), QStringLiteral("written"));
  EXPECT_EQ(result.getElementCount(), 4);
  EXPECT_FALSE(result.hasWildcardVariables());
  EXPECT_TRUE(result.getContext().isEmpty());
  EXPECT_EQ(result.getRuleTexts(), (QList<QPair<Rule*, QString>>{qMakePair(a, QStringLiteral("written"))}));
  // One getText and one getRuleTexts make two writes. The text is written again on each read
  // instead of being kept, and the count, wildcard and context reads never call the writer.
  EXPECT_EQ(writes, 2);
  // Held by the result and by a result it was merged into.
  EXPECT_EQ(writer.use_count(), 2);
  MatchingResult merged;
  // The merge takes its data from a heap copy of result, and the merged text is still produced by
  // the same writer.
  merged.merge(boost::make_shared<MatchingResult>(result));
  EXPECT_EQ(merged.getText(), QStringLiteral("written"));
  // A text given at a better distance replaces the writer, and a writer a text.
  add(result, 3, 0.25f, a, QStringLiteral("given"));
  EXPECT_EQ(result.getText(), QStringLiteral("given"));
  add(merged, 3, 0.5f, b, QStringLiteral("given b"));
  // A writer at the better distance 0.25 replaces b's given text from 0.5, so the last text entry
  // reads "written".
  merged.addResult(3, 0.25f, b, 1, writer);
  EXPECT_EQ(merged.getRuleTexts().last(), qMakePair(b, QStringLiteral("written")));
  result.clear();
  merged.clear();
  // Clearing both results drops their holds, leaving only the test's own pointer.
  EXPECT_EQ(writer.use_count(), 1);
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
