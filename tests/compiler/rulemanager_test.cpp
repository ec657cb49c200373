/*
 * Tests the rule manager, which creates model rules, numbers them and links each sub-rule to a
 * parent by depth. It files rules into rule trees per language and topic, collects pending
 * activation changes per language, and tracks the DFA states registered for each rule. The Scope
 * tests cover choosing a rule: that activates its sub-rules and moves earlier sets into a history
 * bounded by a global depth setting. The ownership test runs under AddressSanitizer and varies the
 * order in which the element manager and the rule manager are released.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "automaton_support.h"
#include "compiler/compilersettings.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfanode.h"
#include "compiler/modelrule.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgword.h"
#include "rule_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

struct RuleManagerTest : ::testing::Test {
  RuleManager manager;
  ModelRule* create(int depth, int type = RuleType::Trigger, int model = RuleModel::Standard) {
    return manager.createRule(10, 2, depth > 0 ? RuleType::SubRule : type, depth, model);
  }
};

// Ids start at 0 in creation order. Each rule takes the language and topic of the tree opened
// last, is filed in that tree under its type, and has the manager as its listener.
TEST_F(RuleManagerTest, RulesAreNumberedInCreationOrderInTheCurrentTopic) {
  EXPECT_EQ(manager.getLastRule(), nullptr);
  manager.newRuleTree(QStringLiteral("enu"), QStringLiteral("greetings"));
  ModelRule* first = create(0);
  ModelRule* second = create(0, RuleType::Proposal);
  EXPECT_EQ(first->getId(), 0);
  EXPECT_EQ(second->getId(), 1);
  EXPECT_EQ(manager.getRuleCount(), 2);
  EXPECT_EQ(manager.getLastRule(), second);
  EXPECT_EQ(manager.get(1), second);
  EXPECT_EQ(second->getTopic(), QStringLiteral("greetings"));
  EXPECT_EQ(second->getLanguage(), QStringLiteral("enu"));
  EXPECT_EQ(second->getPosition(), 10);
  EXPECT_EQ(second->getLine(), 2);
  EXPECT_EQ(manager.getCurrentRuleTree()->getRules(RuleType::Proposal), (QList<ModelRule*>{second}));
  EXPECT_EQ(first->getListeners(), (QList<ActivationListener*>{&manager}));
}

// Worked case: rule 3, at depth 2, takes rule 2, the latest rule of depth 1. Rule 6, at depth 3,
// takes rule 5 even though no depth-2 rule comes between them. Rules at depth 0 get -1. The
// sub-group name follows the parent id, so rule 3 reads " sub r2".
TEST_F(RuleManagerTest, ParentIsTheLatestOpenRuleOfASmallerDepth) {
  const int depths[] = {0, 1, 1, 2, 0, 1, 3, 0, 2};
  const int parents[] = {-1, 0, 0, 2, -1, 4, 5, -1, 7};
  QList<ModelRule*> rules;
  for (int depth : depths) rules.append(create(depth));
  for (int i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i]->getParentId(), parents[i]) << "rule " << i;
  EXPECT_EQ(rules[0]->getSubRules(), (QList<ModelRule*>{rules[1], rules[2]}));
  EXPECT_EQ(rules[2]->getSubRules(), (QList<ModelRule*>{rules[3]}));
  EXPECT_EQ(rules[3]->getSubGroupName(), QStringLiteral(" sub r2"));
}

// The supertrigger's model replaces the model each sub-rule asks for, down to the grandchild, even
// when the grandchild asks for Fallback.
TEST_F(RuleManagerTest, SubRulesOfASupertriggerJoinItsModel) {
  create(0, RuleType::SuperTrigger, RuleModel::SuperTrigger);
  ModelRule* child = create(1, RuleType::SubRule, RuleModel::Standard);
  ModelRule* grandChild = create(2, RuleType::SubRule, RuleModel::Fallback);
  EXPECT_EQ(child->getModel(), RuleModel::SuperTrigger);
  EXPECT_EQ(grandChild->getModel(), RuleModel::SuperTrigger);
}

// Each bad id logs two errors in the Dialog.RuleManager category: the request, then the valid
// range [0, count-1]. With no rules that range reads [0, -1]. Two bad gets and an activate of
// unknown id 5 make six records, and the fourth record is the range for get(2).
TEST_F(RuleManagerTest, OutOfRangeIdsAreNullWithTwoErrors) {
  xu::log::CapturingSink sink;
  EXPECT_EQ(manager.get(0), nullptr);
  auto records = sink.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "You are trying to get the rule 0");
  EXPECT_EQ(records[1].text, "The range of accepted rules in this model is [0, -1]");
  EXPECT_EQ(records[0].level, xu::log::LogLevel_Error);
  EXPECT_EQ(records[0].category, "Dialog.RuleManager");
  EXPECT_EQ(records[0].function, "ZE::Dialog::RuleManager::get");

  create(0);
  ModelRule* last = create(0);
  sink.clear();
  EXPECT_EQ(manager.get(1), last);
  EXPECT_TRUE(sink.records().empty());
  EXPECT_EQ(manager.get(-1), nullptr);
  EXPECT_EQ(manager.get(2), nullptr);
  EXPECT_FALSE(manager.activate(5));
  records = sink.records();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[3].text, "The range of accepted rules in this model is [0, 1]");
  // Registrations for unknown rules are ignored silently.
  DfaNode node;
  manager.addNode(9, &node);
  manager.addNode(-1, &node);
  EXPECT_EQ(sink.records().size(), 6u);
}

// Each language keeps its own pending changes, and takeActivationChanges returns and empties them.
// Concept rules report active when created. The trigger's later false replaces its earlier true.
// The call without a language then returns the only change left, the French concept's.
TEST_F(RuleManagerTest, PendingChangesAreTakenOnceAndPerLanguage) {
  manager.newRuleTree(QStringLiteral("enu"), QStringLiteral("colours"));
  ModelRule* english = create(0, RuleType::Concept);
  ModelRule* trigger = create(0);
  manager.newRuleTree(QStringLiteral("frf"), QStringLiteral("couleurs"));
  ModelRule* french = create(0, RuleType::Concept);
  trigger->setActive(true);
  trigger->setActive(false);

  // Only the latest report of a rule is kept.
  EXPECT_EQ(manager.takeActivationChanges(QStringLiteral("enu")),
            (QHash<int, bool>{{english->getId(), true}, {trigger->getId(), false}}));
  EXPECT_TRUE(manager.takeActivationChanges(QStringLiteral("enu")).isEmpty());
  EXPECT_EQ(manager.takeActivationChanges(), (QHash<int, bool>{{french->getId(), true}}));
  EXPECT_TRUE(manager.takeActivationChanges().isEmpty());
}

// Asking for the topics of an unknown language registers it, as the second getLanguages shows.
// Reopening the weather topic creates a new tree that takes the old tree's place in every lookup,
// while the old tree object keeps its rules.
TEST_F(RuleManagerTest, TopicsByLanguageAndName) {
  EXPECT_TRUE(manager.getLanguages().isEmpty());
  EXPECT_TRUE(manager.getTopics(QStringLiteral("jpj")).isEmpty());
  EXPECT_EQ(manager.getLanguages(), QStringList{"jpj"});

  manager.newRuleTree(QStringLiteral("enu"), QStringLiteral("weather"));
  ModelRule* old = create(0);
  manager.newRuleTree(QStringLiteral("enu"), QStringLiteral("greetings"));
  create(0);
  auto replaced = manager.getRuleTree(QStringLiteral("enu"), QStringLiteral("weather"));
  manager.newRuleTree(QStringLiteral("enu"), QStringLiteral("weather"));
  ModelRule* renewed = create(0);

  EXPECT_EQ(manager.getTopics(QStringLiteral("enu")), (QStringList{"greetings", "weather"}));
  const auto trees = manager.getRuleTrees(QStringLiteral("enu"));
  ASSERT_EQ(trees.size(), 2);
  EXPECT_EQ(trees[0]->getName(), QStringLiteral("greetings"));
  EXPECT_EQ(trees[1], manager.getCurrentRuleTree());
  EXPECT_NE(trees[1], replaced);
  // The replaced topic's rules keep their ids and live on in the table.
  EXPECT_EQ(manager.get(old->getId()), old);
  EXPECT_EQ(replaced->getRules(RuleType::Trigger), (QList<ModelRule*>{old}));

  // getLanguageRules reads only the current trees, so it yields the greetings rule and renewed but
  // not old.
  QList<ModelRule*> rules;
  manager.getLanguageRules(QStringLiteral("enu"), rules);
  EXPECT_EQ(rules.size(), 2);
  EXPECT_TRUE(rules.contains(renewed));
  EXPECT_FALSE(rules.contains(old));

  // An unknown language gives a null tree and is registered as a side effect.
  EXPECT_FALSE(manager.getRuleTree(QStringLiteral("deu"), QStringLiteral("none")));
  EXPECT_TRUE(manager.getLanguages().contains(QStringLiteral("deu")));
}

// buildByRuleId compiles the two rules' automata together and registers each DFA state with the
// rules whose automaton reaches it: 2 states for { red } and 3 for { ( red blue ) }.
TEST_F(RuleManagerTest, RegisteredStatesFollowTheirRules) {
  ElementPool pool;
  NfaBuilder builder;
  ModelRule* concept = create(0, RuleType::Concept);
  ModelRule* trigger = create(0);
  concept->setInputNfa(pool.build(builder, "{ red }", concept->getId()));
  trigger->setInputNfa(pool.build(builder, "{ ( red blue ) }", trigger->getId()));

  // The no-op deleter lets the DfaBuilder share the fixture's manager without freeing it.
  boost::shared_ptr<RuleManager> shared(&manager, [](RuleManager*) {});
  DfaBuilder dfaBuilder(shared);
  QList<QPair<int, NfaNode*>> starts{{concept->getId(), concept->getInputNfa()->start},
                                     {trigger->getId(), trigger->getInputNfa()->start}};
  DFA dfa = dfaBuilder.buildByRuleId(starts);
  // The active concept rule counts its states active; the trigger does not yet.
  EXPECT_EQ(concept->getNodes().size(), 2);
  EXPECT_EQ(trigger->getNodes().size(), 3);
  EXPECT_TRUE(dfa.getStart()->isActive());
  EXPECT_EQ(dfa.getStart()->getActiveCount(), 1);
  trigger->setActive(true);
  EXPECT_EQ(dfa.getStart()->getActiveCount(), 2);

  // clearNodes drops every registration, so the final setActive(false) touches no state after
  // dfa.clear has released them.
  manager.clearNodes();
  EXPECT_TRUE(trigger->getNodes().isEmpty());
  dfa.clear();
  trigger->setActive(false);
}

TEST(RuleManagerOwnershipTest, NoRuleCountsOnAFreedConceptAutomaton) {
  // Under AddressSanitizer: every order of reset and destruction of the element
  // manager and the rule manager leaves no rule touching a freed state.
  for (int order = 0; order < 3; ++order) {
    auto rules = boost::make_shared<RuleManager>();
    auto elements = boost::make_shared<DlgElementManager>(DataManagerPtr(), rules);
    rules->newRuleTree(QStringLiteral("enu"), QStringLiteral("colours"));
    ModelRule* rule = rules->createRule(1, 1, RuleType::Concept, 0, RuleModel::Standard);
    DlgConcept* colour = elements->getConcept(QStringLiteral("colour"), QStringLiteral("enu"));
    NfaBuilder builder;
    DfaBuilder dfaBuilder(rules);
    // Each pass builds a one-word automaton for the same rule and compiles it into the colour
    // concept. After two words the rule is registered in two DFAs, with 4 states in all.
    for (const char* word : {"red", "blue"}) {
      builder.start(rule->getId());
      builder.pushElement(elements->getWord(QString::fromUtf8(word), QStringLiteral("enu")), false);
      NFA* nfa = builder.getResult();
      rule->setInputNfa(nfa);
      // The second compilation replaces the first automaton, still registered.
      dfaBuilder.compileConcept(nfa, colour);
    }
    ASSERT_EQ(rule->getNodes().size(), 4);
    if (order == 0) {
      // The replaced automaton is freed, its states dropped; the current one
      // stays, and so do the rule's states in it.
      const QList<DfaNode*> current = colour->getDfa().getSortedNodes();
      // resetConcepts frees the replaced automaton. The rule must keep exactly the current DFA's
      // states, and toggling the rule afterwards reaches only those states.
      elements->resetConcepts();
      const QList<DfaNode*> kept = rule->getNodes();
      EXPECT_EQ(QSet<DfaNode*>(kept.begin(), kept.end()), QSet<DfaNode*>(current.begin(), current.end()));
      rule->setActive(false);
      rule->setActive(true);
      elements.reset();
      rules.reset();
    } else if (order == 1) {
      // Freeing the element manager releases both concept automata, so the rule must hold no state
      // afterwards.
      elements.reset();
      EXPECT_TRUE(rule->getNodes().isEmpty());
      rule->setActive(false);
      rules.reset();
    } else {
      rules.reset();
      elements.reset();
    }
  }
}

// Activating t activates its sub-rule t1, and choosing r then swaps t1 out for the set {s1, s2}.
// Choosing s1, which has no sub-rules, returns false and empties the scope. With holdHistory,
// choosing r2 adds u to the held {s1, s2} instead of replacing it, and that choice uses up the
// hold. After a new hold, the first resetHistory only releases it; the second clears the scope.
TEST(ScopeTest, ChoosingARuleScopesItsSubRulesOnly) {
  RuleManager manager;
  ModelRule* r = manager.createRule(1, 1, RuleType::Trigger, 0, RuleModel::Standard);
  ModelRule* s1 = manager.createRule(2, 2, RuleType::SubRule, 1, RuleModel::Standard);
  ModelRule* s2 = manager.createRule(3, 3, RuleType::SubRule, 1, RuleModel::Standard);
  ModelRule* t = manager.createRule(4, 4, RuleType::Trigger, 0, RuleModel::Standard);
  ModelRule* t1 = manager.createRule(5, 5, RuleType::SubRule, 1, RuleModel::Standard);
  ModelRule* r2 = manager.createRule(6, 6, RuleType::Trigger, 0, RuleModel::Standard);
  ModelRule* u = manager.createRule(7, 7, RuleType::SubRule, 1, RuleModel::Standard);
  Scope& scope = manager.getScope();

  EXPECT_TRUE(manager.activate(t->getId()));
  EXPECT_TRUE(t1->isActive());

  EXPECT_TRUE(scope.activate(r));
  EXPECT_FALSE(t1->isActive());
  EXPECT_TRUE(s1->isActive());
  EXPECT_TRUE(s2->isActive());
  EXPECT_EQ(scope.getCurrent(), (QSet<ModelRule*>{s1, s2}));

  EXPECT_FALSE(scope.activate(s1));
  EXPECT_FALSE(s1->isActive());
  EXPECT_FALSE(s2->isActive());
  EXPECT_TRUE(scope.getCurrent().isEmpty());

  scope.activate(r);
  manager.holdHistory();
  EXPECT_TRUE(scope.activate(r2));
  EXPECT_TRUE(s1->isActive());
  EXPECT_TRUE(u->isActive());
  EXPECT_EQ(scope.getCurrent(), (QSet<ModelRule*>{s1, s2, u}));
  EXPECT_FALSE(scope.isHeld());

  manager.holdHistory();
  manager.resetHistory();
  EXPECT_FALSE(scope.isHeld());
  EXPECT_TRUE(u->isActive());
  manager.resetHistory();
  EXPECT_FALSE(u->isActive());
  EXPECT_FALSE(s1->isActive());
  EXPECT_TRUE(scope.getCurrent().isEmpty());
}

TEST(ScopeTest, HistoryKeepsDemotedSetsUpToTheMaximumDepth) {
  // With the depth limit at 2, choosing a new parent demotes the previous set into the history.
  // Its rules stay active at priority 0, and listeners get a false report. The current set's rule
  // has priority 8.
  CompilerSettings::setMaxScopeDepth(2);
  RuleManager manager;
  RecordingListener listener;
  QList<ModelRule*> parents, children;
  for (int i = 0; i < 4; ++i) {
    parents.append(manager.createRule(i, i, RuleType::Trigger, 0, RuleModel::Standard));
    children.append(manager.createRule(i, i, RuleType::SubRule, 1, RuleModel::Standard));
    children.last()->addListener(&listener);
  }
  Scope& scope = manager.getScope();
  scope.activate(parents[0]);
  scope.activate(parents[1]);
  scope.activate(parents[2]);
  ASSERT_EQ(scope.getHistory().size(), 2);
  for (int i : {0, 1}) {
    EXPECT_TRUE(children[i]->isActive());
    EXPECT_EQ(children[i]->getPriority(), 0);
    EXPECT_EQ(scope.getHistory()[i], (QSet<ModelRule*>{children[i]}));
  }
  EXPECT_TRUE(listener.reports.contains({false, " sub r0", children[0]->getId()}));
  EXPECT_EQ(children[2]->getPriority(), 8);

  // A third demotion exceeds the limit: the oldest set, children[0], is dropped and deactivated.
  scope.activate(parents[3]);
  EXPECT_FALSE(children[0]->isActive());
  EXPECT_EQ(scope.getHistory(), (QList<QSet<ModelRule*>>{{children[1]}, {children[2]}}));

  // Choosing a rule of a stored set drops that set first.
  scope.activate(children[1]);
  EXPECT_FALSE(children[1]->isActive());
  EXPECT_EQ(scope.getHistory(), (QList<QSet<ModelRule*>>{{children[2]}, {children[3]}}));
  scope.reset();
  EXPECT_TRUE(scope.getHistory().isEmpty());
  EXPECT_FALSE(children[2]->isActive());
  // The depth setting is global and shared by later tests, so it is set back to 0.
  CompilerSettings::setMaxScopeDepth(0);
}

// With -1, generateSubRuleSentences returns every sentence of the scoped sub-rules, here the five
// words. generateSentences(1) allows one sentence per rule, so the two sub-rules give two.
TEST(ScopeTest, SentencesOfTheScopedRulesWithALimitPerRule) {
  ElementPool pool;
  NfaBuilder builder;
  RuleManager manager;
  ModelRule* parent = manager.createRule(1, 1, RuleType::Trigger, 0, RuleModel::Standard);
  ModelRule* yes = manager.createRule(2, 2, RuleType::SubRule, 1, RuleModel::Standard);
  ModelRule* no = manager.createRule(3, 3, RuleType::SubRule, 1, RuleModel::Standard);
  yes->setInputNfa(pool.build(builder, "{ ( yes sure ok ) }", yes->getId()));
  no->setInputNfa(pool.build(builder, "{ ( no never ) }", no->getId()));
  manager.activate(parent->getId());
  QStringList all = manager.generateSubRuleSentences(-1);
  all.sort();
  EXPECT_EQ(all, (QStringList{"never", "no", "ok", "sure", "yes"}));
  EXPECT_EQ(manager.getScope().generateSentences(1).size(), 2);
}

}  // namespace
