// Every automaton matcher over a model compiled from topic text.
#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "../compiler/modelbuilder_support.h"
#include "compiler/dfagroup.h"
#include "compiler/ruletree.h"
#include "matching/approximatematcher.h"
#include "matching/fastapproximatematcher.h"
#include "matching/fastmatcher.h"
#include "matching/phoneticmatcher.h"

namespace ZE {
namespace Dialog {
namespace {

const char* kTopic =
    "topic: ~matching ()\n"
    "language: enu\n"
    "concept:(fruit) [apple banana \"passion fruit\"]\n"
    "u:(I like _~fruit) me too, $1\n"
    "u:(my name is _*) hi $1\n"
    "u:(what time is it) late\n"
    "u:([hello hi] {there}) hello\n";

class CompiledModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    model.loadText(kTopic);
    // Every rule tree of the language is activated before buildDfaGroup, and the test stops at
    // once if the standard automaton comes out empty.
    for (const auto& tree : model.rules->getRuleTrees(QStringLiteral("enu"))) tree->activateAll();
    model.builder->buildDfaGroup(QStringLiteral("enu"), &group);
    automaton = group.getDfa(RuleModel::Standard);
    ASSERT_FALSE(automaton.isEmpty());
  }
  // Nodes and group are cleared after each test, so one test's compiled state does not carry into
  // the next.
  void TearDown() override {
    model.rules->clearNodes();
    group.clear();
  }
  TokenizedInput input(const char* text) { return model.tokenizer->tokenize(QString::fromUtf8(text), "enu"); }
  // Gives "-" for no rule, else the rule's line and its variables sorted by text, e.g. "5 1=Anna
  // Lee", so the outcome does not depend on the order in which the map yields them.
  QString describe(const MatchingResultPtr& result) {
    Rule* rule = result->getRule();
    if (!rule) return QStringLiteral("-");
    QStringList variables;
    const Variables values = result->getVariables();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) variables << it.key() + "=" + it.value();
    variables.sort();
    return QString::number(rule->getLine()) + (variables.isEmpty() ? QString() : " " + variables.join(' '));
  }

  test::CompilingModel model;
  DfaGroup group;
  DFA automaton;
};

TEST_F(CompiledModelTest, EveryMatcherKind) {
  struct Case {
    const char* input;
    const char* fast;
    const char* fastApproximate;
    const char* approximate;
    const char* phonetic;
  };
  // One row per heard sentence, giving the expected answer of each matcher in turn; "-" means no
  // rule; "nothing at all" matches no rule under any matcher.
  const Case cases[] = {
      {"I like passion fruit", "4 1=passion fruit", "4 1=passion fruit", "-", "4 1=passion fruit"},
      {"I really like apple", "-", "4 1=apple", "-", "-"},
      {"my name is Anna Lee", "5 1=Anna Lee", "5 1=Anna Lee", "5 1=Anna Lee", "-"},
      {"what time is it?", "6", "6", "6", "6"},
      {"what time is it now", "-", "6", "6", "-"},
      {"hi there", "7", "7", "7", "7"},
      {"nothing at all", "-", "-", "-", "-"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.input);
    EXPECT_EQ(describe(FastMatcher(automaton, model.rules).match(input(each.input))), each.fast);
    EXPECT_EQ(describe(FastApproximateMatcher(automaton, model.rules).match(input(each.input))),
              each.fastApproximate);
    // The approximate matcher alone takes a third argument, 0.7f; the rows record what it accepts
    // with that value.
    EXPECT_EQ(describe(ApproximateMatcher(automaton, model.rules, 0.7f).match(input(each.input))), each.approximate);
    EXPECT_EQ(describe(PhoneticMatcher(automaton, model.rules).match(input(each.input))), each.phonetic);
  }
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
