/*
 * Checks a topic's RuleTree through a fixture that builds ModelRules and records every activation
 * notice. The fixture owns each rule in `owned` and registers it with `topic`; `listener` collects
 * reports, which `takeReports` drains. Tests then compare the reports, rule flags and priorities
 * against fixed expectations, including statistics over several topics and the group-listener
 * path.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <vector>

#include "compiler/compilersettings.h"
#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "rule_support.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

struct RuleTreeTest : ::testing::Test {
  // One topic, "greetings" in "enu"; its name is the prefix of every group name the tests expect.
  RuleTree topic{QStringLiteral("enu"), QStringLiteral("greetings")};
  RecordingListener listener;
  // The tree holds raw pointers, so the rules live here for as long as the fixture does.
  std::vector<std::unique_ptr<ModelRule>> owned;

  // Registered before any rule is added, so no report of the test is missed.
  RuleTreeTest() { topic.addListener(&listener); }

  // A rule of the topic; `grammar` gives it grammar text.
  ModelRule* add(int type, bool grammar = true, int model = RuleModel::Standard) {
    // The id is the rule's index in `owned`, so ids run 0, 1, 2… in the order of `add`; only
    // SubRule types get 1 in the argument after the type.
    owned.emplace_back(new ModelRule(static_cast<int>(owned.size()), topic.getName(), topic.getLanguage(), 1, 1,
                                     type, type == RuleType::SubRule ? 1 : 0, model));
    ModelRule* rule = owned.back().get();
    if (grammar) rule->setBnf(QStringLiteral("hello"));
    topic.addRule(rule);
    return rule;
  }
  // Swapping empties the listener's list, so each expectation sees only the reports made since the
  // previous take.
  QList<ActivationReport> takeReports() {
    QList<ActivationReport> reports;
    reports.swap(listener.reports);
    return reports;
  }
};

TEST_F(RuleTreeTest, RulesByTypeAndGroupNames) {
  ModelRule* trigger = add(RuleType::Trigger);
  ModelRule* proposal = add(RuleType::Proposal);
  EXPECT_EQ(topic.getRules(RuleType::Trigger), (QList<ModelRule*>{trigger}));
  EXPECT_TRUE(topic.getRules(RuleType::Private).isEmpty());
  EXPECT_EQ(topic.getAllRules(), (QSet<Rule*>{trigger, proposal}));
  EXPECT_EQ(topic.getTriggerGroupName(), QStringLiteral("greetings trig"));
  EXPECT_EQ(topic.getPrivateGroupName(), QStringLiteral("greetings priv"));
  EXPECT_EQ(topic.getDynamicGroupName(), QStringLiteral("greetings dyn"));
  // Index -1 gives the bare sub group name; any other index is appended as " r<n>", e.g. 12 gives
  // "greetings sub r12".
  EXPECT_EQ(topic.getSubGroupName(-1), QStringLiteral("greetings sub"));
  EXPECT_EQ(topic.getSubGroupName(0), QStringLiteral("greetings sub r0"));
  EXPECT_EQ(topic.getSubGroupName(12), QStringLiteral("greetings sub r12"));
}

TEST_F(RuleTreeTest, ActivatingTriggersMakesTheTopicActiveOnce) {
  ModelRule* su = add(RuleType::PriorityTrigger);
  ModelRule* u = add(RuleType::Trigger);
  topic.activate(RuleType::PriorityTrigger);
  EXPECT_TRUE(topic.isActive());
  EXPECT_TRUE(su->isActive());
  EXPECT_FALSE(u->isActive());
  // The first activation reports the topic itself before the trigger group.
  EXPECT_EQ(takeReports(), (QList<ActivationReport>{{true, "greetings", -1}, {true, "greetings trig", -1}}));

  topic.activate(RuleType::Trigger);
  EXPECT_TRUE(u->isActive());
  // The topic is already active, so only the trigger group is reported this time.
  EXPECT_EQ(takeReports(), (QList<ActivationReport>{{true, "greetings trig", -1}}));

  // Proposals change no topic flag and report no group.
  topic.deactivate();
  // Drops the deactivation reports so the empty-list check below sees only what the proposal
  // activation made.
  takeReports();
  ModelRule* proposal = add(RuleType::Proposal);
  topic.activate(RuleType::Proposal);
  EXPECT_TRUE(proposal->isActive());
  EXPECT_FALSE(topic.isActive());
  EXPECT_TRUE(takeReports().isEmpty());
}

TEST_F(RuleTreeTest, GroupsWithoutGrammarReportNothingAndCountsAreTakenOnce) {
  add(RuleType::Trigger, false);
  ModelRule* privateRule = add(RuleType::Private, true);
  topic.activate(RuleType::Trigger);
  // The only trigger has no grammar, so its group is not reported; the topic still is.
  EXPECT_EQ(takeReports(), (QList<ActivationReport>{{true, "greetings", -1}}));
  // Grammar text given later does not make the trigger group count.
  add(RuleType::Trigger, true);
  topic.activate(RuleType::Trigger);
  // The trigger group keeps the result it had at the first activation, even though a trigger with
  // grammar now exists.
  EXPECT_TRUE(takeReports().isEmpty());

  topic.activate(RuleType::Private);
  EXPECT_TRUE(privateRule->isActive());
  EXPECT_EQ(takeReports(), (QList<ActivationReport>{{true, "greetings priv", -1}}));
}

TEST_F(RuleTreeTest, DynamicGroupSwitchReportsTheDynamicGroup) {
  ModelRule* trigger = add(RuleType::Trigger);
  topic.addDynamicConceptUse(trigger, QStringLiteral("cities"));
  CompilerSettings::setDynamicGroups(true);
  topic.activate(RuleType::Trigger);
  // Reset before the expectations, so a failing check cannot leave the global setting on for later
  // tests.
  CompilerSettings::setDynamicGroups(false);
  EXPECT_EQ(takeReports(), (QList<ActivationReport>{{true, "greetings", -1}, {true, "greetings dyn", -1}}));
}

TEST_F(RuleTreeTest, DeactivationLeavesConceptsActive) {
  ModelRule* trigger = add(RuleType::Trigger);
  ModelRule* proposal = add(RuleType::Proposal);
  ModelRule* concept = add(RuleType::Concept);
  ModelRule* dynamic = add(RuleType::DynamicConcept);
  topic.activateAll();
  EXPECT_TRUE(trigger->isActive());
  EXPECT_TRUE(proposal->isActive());
  topic.deactivate();
  EXPECT_FALSE(topic.isActive());
  EXPECT_FALSE(trigger->isActive());
  EXPECT_FALSE(proposal->isActive());
  EXPECT_TRUE(concept->isActive());
  EXPECT_TRUE(dynamic->isActive());
  // Only checks that the deactivation notice is among the reports, not their full list.
  EXPECT_TRUE(takeReports().contains({false, "greetings", -1}));

  CompilerSettings::setDynamicRules(true);
  topic.activateAll();
  topic.deactivate();
  // Turned off again before the checks, as above; with it on, deactivation left trigger and
  // proposal active.
  CompilerSettings::setDynamicRules(false);
  EXPECT_TRUE(trigger->isActive());
  EXPECT_TRUE(proposal->isActive());
}

TEST_F(RuleTreeTest, ProposalsAreActivatedOnlyWhenNoneIsActive) {
  ModelRule* first = add(RuleType::Proposal);
  ModelRule* second = add(RuleType::Proposal);
  second->setActive(true);
  // One proposal is already active, so none is activated.
  topic.activateProposals();
  EXPECT_FALSE(first->isActive());
  second->setActive(false);
  topic.activateProposals();
  EXPECT_TRUE(first->isActive());
  EXPECT_TRUE(second->isActive());
}

TEST_F(RuleTreeTest, PreferredTopicRaisesEveryRuleOnePoint) {
  ModelRule* trigger = add(RuleType::Trigger);
  ModelRule* privateRule = add(RuleType::Private);
  topic.setPreferred(true);
  EXPECT_TRUE(topic.isPreferred());
  EXPECT_TRUE(privateRule->isActive());
  // With the topic preferred the trigger's priority is 5; it returns to 4 once the preference is
  // cleared.
  EXPECT_EQ(trigger->getPriority(), 5);
  EXPECT_EQ(takeReports().size(), 1);
  topic.setPreferred(true);
  // Setting the same preference twice makes no second report.
  EXPECT_TRUE(takeReports().isEmpty());
  topic.setPreferred(false);
  EXPECT_FALSE(privateRule->isActive());
  EXPECT_EQ(trigger->getPriority(), 4);
  EXPECT_EQ(privateRule->getPriority(), 6);
}

TEST_F(RuleTreeTest, DynamicConceptUsesAndSlots) {
  ModelRule* trigger = add(RuleType::Trigger);
  ModelRule* proposal = add(RuleType::Proposal);
  ModelRule* skin = add(RuleType::Trigger, true, RuleModel::Skin);
  topic.addDynamicConceptUse(trigger, QStringLiteral("cities"));
  topic.addDynamicConceptUse(trigger, QStringLiteral("streets"));
  topic.addDynamicConceptUse(proposal, QStringLiteral("names"));
  topic.addDynamicConceptUse(skin, QStringLiteral("colours"));
  topic.addDynamicConceptUse(nullptr, QStringLiteral("ignored"));
  // The trigger is listed once per use; the proposal is not listed, the skin rule is, and the null
  // rule adds nothing.
  EXPECT_EQ(topic.getDynamicRules(), (QList<ModelRule*>{trigger, trigger, skin}));
  // Slots come from the trigger and the proposal but not from the skin rule.
  EXPECT_EQ(topic.getSlots(), (QSet<QString>{"cities", "streets", "names"}));
}

TEST_F(RuleTreeTest, BulkChangesAndUnload) {
  ModelRule* trigger = add(RuleType::Trigger);
  ModelRule* concept = add(RuleType::Concept);
  topic.setApp(QStringLiteral("robot"), QStringLiteral("data"));
  EXPECT_EQ(concept->getApp(), QStringLiteral("robot"));
  EXPECT_EQ(trigger->getAppData(), QStringLiteral("data"));
  topic.addPronunciation(QStringLiteral("hello"), QStringLiteral("h e l o"));
  topic.addPronunciation(QStringLiteral("hello"), QStringLiteral("h @ l o"));
  // A second pronunciation for the same word replaces the first.
  EXPECT_EQ(topic.getPronunciations(), (QHash<QString, QString>{{"hello", "h @ l o"}}));

  topic.unload();
  EXPECT_TRUE(topic.getAllRules().isEmpty());
  EXPECT_FALSE(concept->isActive());
  // Unloading also clears the active and loaded flags of rules it held.
  EXPECT_FALSE(concept->isLoaded());
}

TEST(RuleTreeStatisticsTest, CensusOfTheTopics) {
  std::vector<std::unique_ptr<ModelRule>> owned;
  auto makeTopic = [&owned](const QList<int>& types) {
    auto topic = boost::make_shared<RuleTree>(QStringLiteral("enu"), QStringLiteral("t"));
    for (int type : types) {
      owned.emplace_back(new ModelRule(0, QString(), QString(), 0, 0, type, 0, 4));
      topic->addRule(owned.back().get());
    }
    return topic;
  };
  // No topics give an empty string, not a header.
  EXPECT_EQ(RuleTree::getStatistics({}), QString());
  // Counts are summed across topics: three and two rules of one type give 5, and types with no
  // rule give no line.
  EXPECT_EQ(RuleTree::getStatistics({makeTopic({2, 2, 2}), makeTopic({2, 2})}),
            QStringLiteral("Number of trigger rules (u): 5\n"));
  EXPECT_EQ(RuleTree::getStatistics({makeTopic({5, 3, 4, 4, 1, 2, 6, 0}), makeTopic({1})}),
            QStringLiteral("Number of super trigger rules (su): 2\nNumber of trigger rules (u): 1\n"
                           "Number of subrules (u1, u2, etc): 2\nNumber of private rules (u^private): 1\n"
                           "Number of proposal: 1\n"));
}

TEST(RuleTreeGroupListenerTest, GroupListenersHearOnlyExplicitNotices) {
  RuleTree topic(QStringLiteral("enu"), QStringLiteral("greetings"));
  RecordingListener groups;
  topic.addGroupListener(&groups);
  // A null listener is accepted and adds nothing to the notices.
  topic.addGroupListener(nullptr);
  topic.notifyGroupListeners(true, QStringLiteral("greetings trig"));
  // Group notices are forwarded with the index -1.
  EXPECT_EQ(groups.reports, (QList<ActivationReport>{{true, "greetings trig", -1}}));
}

}  // namespace
