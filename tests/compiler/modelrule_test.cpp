#include <gtest/gtest.h>

#include <QSet>
#include <climits>
#include <memory>
#include <stdexcept>

#include "automaton_support.h"
#include "compiler/compilersettings.h"
#include "compiler/dfanode.h"
#include "compiler/modelrule.h"
#include "elements/tokenizer.h"
#include "rule_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

std::unique_ptr<ModelRule> makeRule(int type, int model = RuleModel::Standard, int depth = 0, int id = 7,
                                    const QString& language = QStringLiteral("enu")) {
  return std::unique_ptr<ModelRule>(
      new ModelRule(id, QStringLiteral("greetings"), language, 40, 12, type, depth, model));
}

// One row of the description table: type and model are raw ints, so rows can also pass values
// outside the known ranges.
struct DescriptionCase {
  int type;
  int depth;
  const char* conceptName;
  int model;
  const char* description;
};

class DescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

// Whatever the type and model, the attribute map holds six entries, and the four checked here come
// only from makeRule's topic, language and line.
TEST_P(DescriptionTest, HeadsTheSentenceLines) {
  const DescriptionCase& c = GetParam();
  auto rule = makeRule(c.type, c.model, c.depth);
  rule->setConceptName(QString::fromUtf8(c.conceptName));
  EXPECT_EQ(rule->getDescription().toStdString(), c.description);
  const auto attributes = rule->getAttributes();
  EXPECT_EQ(attributes.at("topic"), "greetings");
  EXPECT_EQ(attributes.at("lang"), "enu");
  EXPECT_EQ(attributes.at("line"), "12");
  EXPECT_EQ(attributes.at("app"), "");
  EXPECT_EQ(attributes.size(), 6u);
}

// Depth shows in sub-rule and call-result names (type 4 at depth 2 gives "u2", type 10 at depth 1
// gives "c1"), and the concept name is printed only for concept, dynamic and def rules. Models 9,
// 10 and 14 and the out-of-range -1 print an empty model name, and types 0, 12, 13 and -1 an empty
// prefix.
INSTANTIATE_TEST_SUITE_P(
    EveryTypeAndModel, DescriptionTest,
    ::testing::Values(
        DescriptionCase{0, 0, "", 7, " model:supertrigger app: topic:greetings lang:enu line:12"},
        DescriptionCase{1, 0, "", 0, "su model:garbage app: topic:greetings lang:enu line:12"},
        DescriptionCase{2, 0, "", 4, "u model:standard app: topic:greetings lang:enu line:12"},
        DescriptionCase{3, 0, "", 1, "u^private model:fallback app: topic:greetings lang:enu line:12"},
        DescriptionCase{4, 2, "", 2, "u2 model:recover app: topic:greetings lang:enu line:12"},
        DescriptionCase{5, 0, "", 3, "proposal model:tools app: topic:greetings lang:enu line:12"},
        DescriptionCase{6, 0, "colours", 5, "concept colours model:skin app: topic:greetings lang:enu line:12"},
        DescriptionCase{7, 0, "cities", 6, "dynamic cities model:call app: topic:greetings lang:enu line:12"},
        DescriptionCase{8, 0, "", 8, "s model:preprocess app: topic:greetings lang:enu line:12"},
        DescriptionCase{9, 0, "", 9, "description model: app: topic:greetings lang:enu line:12"},
        DescriptionCase{10, 1, "", 10, "c1 model: app: topic:greetings lang:enu line:12"},
        DescriptionCase{11, 0, "greet", 11, "def model:preprocessreplace app: topic:greetings lang:enu line:12"},
        DescriptionCase{12, 0, "", 12, " model:learning app: topic:greetings lang:enu line:12"},
        DescriptionCase{13, 0, "", 13, " model:interruption app: topic:greetings lang:enu line:12"},
        DescriptionCase{2, 0, "", 14, "u model: app: topic:greetings lang:enu line:12"},
        DescriptionCase{-1, 0, "", -1, " model: app: topic:greetings lang:enu line:12"}));

// Sub-rules rise by two per depth level (type 4 gives 8 at depth 1 and 10 at depth 2), and the
// bonus adds exactly one on top of each base value.
TEST(ModelRuleTest, PrioritiesFollowTypeAndDepth) {
  const struct {
    int type, depth, priority;
  } cases[] = {{2, 0, 4}, {1, 0, 4}, {5, 0, 6}, {6, 0, 6}, {4, 1, 8}, {4, 2, 10}, {10, 1, 8}, {0, 0, 6}};
  for (const auto& c : cases) {
    auto rule = makeRule(c.type, RuleModel::Standard, c.depth);
    EXPECT_EQ(rule->getPriority(), c.priority) << "type " << c.type << " depth " << c.depth;
    rule->setPriorityBonus(true);
    EXPECT_EQ(rule->getPriority(), c.priority + 1);
  }
}

// Types 6 and 7 start active either way; with dynamic rules on, types 1, 2 and 5 join them. The
// setting is global, so it is reset at the end; EXPECT failures do not abort, so the reset still
// runs.
TEST(ModelRuleTest, OnlyConceptRulesStartActiveUnlessDynamicRulesAreOn) {
  for (int type = 0; type <= 12; ++type)
    EXPECT_EQ(makeRule(type)->isActive(), type == 6 || type == 7) << "type " << type;
  CompilerSettings::setDynamicRules(true);
  for (int type = 0; type <= 12; ++type)
    EXPECT_EQ(makeRule(type)->isActive(), type == 1 || type == 2 || type == 5 || type == 6 || type == 7)
        << "type " << type;
  CompilerSettings::setDynamicRules(false);
}

// The null listener and null node are accepted and later skipped: one report and a count of one
// per real node show that nothing was done for them.
TEST(ModelRuleTest, ActivationReachesEventsListenersAndStatesInOrder) {
  auto rule = makeRule(RuleType::Trigger);
  RecordingListener listener;
  CountingEvent event(QStringLiteral("e:touched"));
  DfaNode first, second;
  rule->addListener(&listener);
  rule->addListener(nullptr);
  rule->addEvent(&event);
  rule->addNode(&first);
  rule->addNode(nullptr);
  rule->addNode(&second);
  EXPECT_TRUE(listener.reports.isEmpty());
  EXPECT_EQ(first.getActiveCount(), 0);

  rule->setActive(true);
  // A report carries the new state, the rule's sub-group name and its id.
  EXPECT_EQ(listener.reports, (QList<ActivationReport>{{true, "greetings sub", 7}}));
  EXPECT_EQ(event.subscriptions, 1);
  EXPECT_EQ(event.lastScope, QStringLiteral("greetings"));
  EXPECT_EQ(first.getActiveCount(), 1);
  EXPECT_EQ(second.getActiveCount(), 1);

  // Nothing changes: nobody is told, the counts stay.
  rule->setActive(true);
  EXPECT_EQ(listener.reports.size(), 1);
  EXPECT_EQ(first.getActiveCount(), 1);

  // A state registered while active is counted at once; so is an event.
  DfaNode third;
  CountingEvent later(QStringLiteral("e:later"));
  rule->addNode(&third);
  rule->addEvent(&later);
  EXPECT_EQ(third.getActiveCount(), 1);
  EXPECT_EQ(later.subscriptions, 1);

  // Deactivation undoes the counts and the subscriptions of the state and the event added while
  // active as well.
  rule->setActive(false);
  EXPECT_EQ(listener.reports.last(), (ActivationReport{false, "greetings sub", 7}));
  EXPECT_EQ(first.getActiveCount(), 0);
  EXPECT_EQ(third.getActiveCount(), 0);
  EXPECT_EQ(event.subscriptions, 0);

  // Raising events reaches both events although the rule is now inactive.
  rule->setEventsRaised(true);
  EXPECT_TRUE(event.raised);
  EXPECT_TRUE(later.raised);

  // Dropped states are no longer touched.
  rule->clearNodes();
  rule->setActive(true);
  EXPECT_EQ(first.getActiveCount(), 0);
}

// A concept rule starts active, so a listener added later gets a report at once without any
// setActive call.
TEST(ModelRuleTest, ActiveConceptRuleReportsItselfToANewListener) {
  auto rule = makeRule(RuleType::Concept);
  RecordingListener listener;
  rule->addListener(&listener);
  EXPECT_EQ(listener.reports, (QList<ActivationReport>{{true, "greetings sub", 7}}));
}

// addSubRule sets the child's parent id, and a grandchild's sub-group name ends with its own
// parent's id, "r4".
TEST(ModelRuleTest, DeactivationRunsDownTheSubRuleTree) {
  auto parent = makeRule(RuleType::Trigger, RuleModel::Standard, 0, 3);
  auto child = makeRule(RuleType::SubRule, RuleModel::Standard, 1, 4);
  auto grandChild = makeRule(RuleType::SubRule, RuleModel::Standard, 2, 5);
  parent->addSubRule(child.get());
  child->addSubRule(grandChild.get());
  EXPECT_EQ(child->getParentId(), 3);
  EXPECT_EQ(grandChild->getSubGroupName(), QStringLiteral("greetings sub r4"));
  EXPECT_TRUE(parent->hasSubRules());
  EXPECT_FALSE(grandChild->hasSubRules());

  RecordingListener listener;
  grandChild->addListener(&listener);
  child->setActive(true);
  grandChild->setActive(true);
  // The parent was never active: deactivating it still reaches the tree.
  parent->setActive(false);
  EXPECT_FALSE(child->isActive());
  EXPECT_FALSE(grandChild->isActive());
  EXPECT_EQ(listener.reports.last(), (ActivationReport{false, "greetings sub r4", 5}));
}

// Setting an already active rule active again still resets the priority: 0 goes back to 8, the
// base for a sub-rule at depth 1.
TEST(ModelRuleTest, ActivatingRestoresADemotedPriority) {
  auto rule = makeRule(RuleType::SubRule, RuleModel::Standard, 1);
  rule->setActive(true);
  rule->setPriority(0);
  EXPECT_EQ(rule->getPriority(), 0);
  rule->setActive(true);
  EXPECT_EQ(rule->getPriority(), 8);
}

// unload deactivates the rule, which adds the second report (true, then false). After that,
// setActive(true) only logs the two warnings checked below and leaves reports, state counts and
// the lowered priority of 0 as they were.
TEST(ModelRuleTest, UnloadedRuleRefusesActivation) {
  auto rule = makeRule(RuleType::Trigger);
  RecordingListener listener;
  DfaNode node;
  rule->addListener(&listener);
  rule->addNode(&node);
  rule->setActive(true);
  rule->unload();
  EXPECT_FALSE(rule->isLoaded());
  EXPECT_FALSE(rule->isActive());
  EXPECT_EQ(listener.reports.size(), 2);
  rule->setPriority(0);

  xu::log::CapturingSink sink;
  rule->setActive(true);
  EXPECT_FALSE(rule->isActive());
  EXPECT_EQ(listener.reports.size(), 2);
  EXPECT_EQ(node.getActiveCount(), 0);
  EXPECT_EQ(rule->getPriority(), 0);
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Rule 7is unloaded");
  EXPECT_EQ(records[1].text, "You are not allowed to reactivate an unloaded rule");
  for (const auto& record : records) {
    EXPECT_EQ(record.level, xu::log::LogLevel_Warning);
    EXPECT_EQ(record.category, "Dialog.ModelRule");
    EXPECT_EQ(record.function, "ZE::Dialog::ModelRule::setActive");
  }
}

// Both out-of-range indices, above and below, give null; the two bad lookups leave four log
// records between them.
TEST(ModelRuleTest, SubRuleIndexOutsideTheListIsNull) {
  auto parent = makeRule(RuleType::Trigger);
  auto child = makeRule(RuleType::SubRule, RuleModel::Standard, 1, 8);
  parent->addSubRule(child.get());
  EXPECT_EQ(parent->getSubRule(0), child.get());
  xu::log::CapturingSink sink;
  EXPECT_EQ(parent->getSubRule(1), nullptr);
  EXPECT_EQ(parent->getSubRule(-1), nullptr);
  EXPECT_EQ(sink.records().size(), 4u);
}

// createFake builds an active rule that reports topic and language "fake" and line -1 in its
// description and has no listeners.
TEST(ModelRuleTest, FakeRuleIsActiveAndFreeStanding) {
  std::unique_ptr<ModelRule> fake(ModelRule::createFake(42));
  EXPECT_TRUE(fake->isActive());
  EXPECT_EQ(fake->getDescription(), QStringLiteral("u model:standard app: topic:fake lang:fake line:-1"));
  EXPECT_TRUE(fake->getListeners().isEmpty());
}

// A sub-rule body is wrapped in "<...>", "[<...>]" becomes " <...>" (note the double space), a
// language without spaces drops the spaces ("a (b |c)" gives "a(b|c)"), and an empty body stores
// nothing. The "jpj" registration is global, so it is removed again after the loop.
TEST(ModelRuleTest, GrammarTextTable) {
  struct Case {
    int type, model, id;
    const char* language;
    const char* body;
    const char* stored;
  };
  const Case cases[] = {
      {RuleType::Trigger, RuleModel::Standard, 3, "enu", "yes", "<r3>:yes;\n"},
      {RuleType::SubRule, RuleModel::Standard, 7, "enu", "yes", "<r7>:<...>yes<...>;\n"},
      {RuleType::Trigger, RuleModel::Standard, 12, "enu", "say [<...>] more", "<r12>:say  <...> more;\n"},
      {RuleType::Trigger, RuleModel::Standard, 2, "jpj", "a (b |c)", "<r2>:a(b|c);\n"},
      {RuleType::Trigger, RuleModel::Standard, 2, "enu", "", ""},
  };
  Tokenizer::addLanguageWithoutSpaces(QStringLiteral("jpj"));
  for (const Case& c : cases) {
    auto rule = makeRule(c.type, c.model, c.type == RuleType::SubRule ? 1 : 0, c.id, c.language);
    rule->setBnf(QString::fromUtf8(c.body));
    EXPECT_EQ(rule->getBnf().toStdString(), c.stored) << c.body;
  }
  Tokenizer::removeLanguageWithoutSpaces(QStringLiteral("jpj"));
}

// The stored text is written for every model, but getBnf hands it out only for models 4, 7 and 13,
// which the description table names standard, supertrigger and interruption.
TEST(ModelRuleTest, GrammarTextIsExportedForStandardSupertriggerAndInterruptionModels) {
  for (int model = 0; model <= 13; ++model) {
    auto rule = makeRule(RuleType::Trigger, model);
    rule->setBnf(QStringLiteral("hi"));
    EXPECT_EQ(rule->getStoredBnf(), QStringLiteral("<r7>:hi;\n"));
    EXPECT_EQ(rule->getBnf().isEmpty(), model != 4 && model != 7 && model != 13) << "model " << model;
  }
  // A concept rule only once a rule of the model used its concept.
  auto concept = makeRule(RuleType::Concept);
  concept->setBnf(QStringLiteral("red |blue"));
  EXPECT_TRUE(concept->getBnf().isEmpty());
  concept->setUsed();
  EXPECT_EQ(concept->getBnf(), QStringLiteral("<r7>:red |blue;\n"));
  concept->clearUsed();
  EXPECT_TRUE(concept->getBnf().isEmpty());
}

// The numbers in a rule's names and description read as QString::number
// writes them, whatever their sign and size.
TEST(ModelRuleTest, NumbersInNamesAreWrittenInDecimal) {
  // INT_MAX and INT_MIN check that no sign or width is lost in the rule-name prefixes, the grammar
  // name or the description.
  for (int value : {0, 7, 10, 99, 12345, INT_MAX, -1, -10, INT_MIN}) {
    const QString decimal = QString::number(value);
    EXPECT_EQ(ModelRule::typeName(RuleType::SubRule, value, QString()), QStringLiteral("u") + decimal);
    EXPECT_EQ(ModelRule::typeName(RuleType::CallResult, value, QString()), QStringLiteral("c") + decimal);
    EXPECT_EQ(makeRule(RuleType::Trigger, RuleModel::Standard, 0, value)->getGrammarName(),
              QStringLiteral("r") + decimal);
    // Here the value goes into the line-number argument, so the description must end with it.
    const ModelRule rule(1, QStringLiteral("t"), QStringLiteral("enu"), 0, value, RuleType::Trigger, 0,
                         RuleModel::Standard);
    EXPECT_TRUE(rule.getDescription().endsWith(QStringLiteral(" line:") + decimal)) << value;
  }
}

// A dynamic concept rule takes its grammar name from the slot concept instead of "r" and its id,
// and its grammar text is a slot declaration.
TEST(ModelRuleTest, DynamicConceptRuleIsNamedByItsConcept) {
  auto trigger = makeRule(RuleType::Trigger, RuleModel::Standard, 0, 12);
  EXPECT_EQ(trigger->getGrammarName(), QStringLiteral("r12"));
  auto dynamic = makeRule(RuleType::DynamicConcept);
  dynamic->setSlotConcept(QStringLiteral("cities"));
  EXPECT_EQ(dynamic->getGrammarName(), QStringLiteral("cities"));
  EXPECT_EQ(dynamic->getConceptName(), QStringLiteral("cities"));
  EXPECT_EQ(dynamic->getBnf(), QStringLiteral("!slot<cities>;\n"));
}

// An element whose production throws, as a remote call gone wrong may.
class ThrowingElement : public DlgElement {
public:
  // Every method but instantiate is inert, so the throw happens only when an output is produced.
  ThrowingElement() : DlgElement(QStringLiteral("boom")) {}
  OutputCommand instantiate() override { throw std::runtime_error("boom"); }
  bool isType(int) const override { return false; }
  bool match(const QString&) override { return false; }
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
};

// The builder makes automata for the rule's id from a stream in the test-support syntax, and the
// pool supplies the elements. sentences() turns the list into a set and checks that no sentence
// came out twice.
struct SentenceTest : ::testing::Test {
  ElementPool pool;
  NfaBuilder builder;
  std::unique_ptr<ModelRule> rule = makeRule(RuleType::Trigger);

  void input(const QString& stream) { rule->setInputNfa(pool.build(builder, stream, rule->getId())); }
  QSet<QString> sentences(int limit) {
    QStringList out;
    rule->generateSentences(out, limit);
    QSet<QString> set(out.begin(), out.end());
    EXPECT_EQ(set.size(), out.size()) << "duplicates in " << out.join("|").toStdString();
    return set;
  }
};

// Limits -1 and 0 both mean all, and 10 is above the four sentences available; a limit of 1 yields
// exactly one of them, with no promise which.
TEST_F(SentenceTest, EveryLimitUpToAll) {
  input("{ ( hello hi ) ( there world ) }");
  const QSet<QString> all{"hello there", "hello world", "hi there", "hi world"};
  EXPECT_EQ(sentences(-1), all);
  EXPECT_EQ(sentences(0), all);
  EXPECT_EQ(sentences(10), all);
  const QSet<QString> one = sentences(1);
  EXPECT_EQ(one.size(), 1);
  EXPECT_TRUE(all.contains(*one.begin()));
  std::vector<std::string> utf8;
  rule->generateSentencesUtf8(utf8);
  EXPECT_EQ(utf8.size(), 4u);
}

// Of the alternatives "[ hello ]", "%mark" and "( good bad )", the optional and the label can
// render as empty text. With a limit of 3, three non-empty sentences still come back, so the empty
// ones are not counted; the five runs check that the result is stable.
TEST_F(SentenceTest, EmptySentencesAreSkippedAndNotCounted) {
  // The optional group and the silent label give paths that render as nothing.
  input("{ ( [ hello ] %mark ( good bad ) ) }");
  for (int run = 0; run < 5; ++run) EXPECT_EQ(sentences(-1), (QSet<QString>{"hello", "good", "bad"}));
  EXPECT_EQ(sentences(3).size(), 3);
}

// A rule with no input automaton gives nothing; setNoSentences suppresses them even once an input
// exists.
TEST_F(SentenceTest, RepeatRuleAndRuleWithoutInputGiveNothing) {
  EXPECT_TRUE(sentences(-1).isEmpty());
  input("{ hello }");
  rule->setNoSentences();
  EXPECT_TRUE(sentences(-1).isEmpty());
}

// The automaton is built by hand here, since the throwing element is not a pool word; the
// runtime_error must pass out of generateSentences.
TEST_F(SentenceTest, PrivateAutomatonIsFreedWhenAnElementThrows) {
  ThrowingElement boom;
  builder.start(rule->getId());
  builder.pushElement(pool.word("hello"), false);
  builder.pushElement(&boom, false);
  rule->setInputNfa(builder.getResult());
  QStringList out;
  EXPECT_THROW(rule->generateSentences(out, -1), std::runtime_error);
  // Leak detection under AddressSanitizer reports the automaton if it stayed.
}

// An empty rule has an empty lexicon; once input is set, the lexicon lists each word, and the
// alternatives "there" and "world" give two input paths.
TEST_F(SentenceTest, LexiconAndPathsOfBothAutomata) {
  EXPECT_TRUE(rule->getLexicon().isEmpty());
  input("{ hello ( there world ) }");
  EXPECT_EQ(rule->getLexicon(), (QStringList{"hello", "there", "world"}));
  QList<QList<DlgElement*>> paths;
  rule->getInputPaths(paths);
  EXPECT_EQ(paths.size(), 2);

  rule->setOutputNfa(pool.build(builder, "{ ( yes no ) }", rule->getId()));
  QList<QList<DlgElement*>> outputs;
  rule->getOutputPaths(outputs);
  EXPECT_EQ(outputs, (QList<QList<DlgElement*>>{{pool.word("yes")}, {pool.word("no")}}));
  EXPECT_FALSE(rule->getNfaText().empty());

  // Listing the outputs leaves the rule's own walk where it was.
  QList<OutputCommand> commands;
  // The three commands are a topic command naming "greetings", the first output alternative "yes"
  // and a closing scope command.
  ASSERT_TRUE(rule->getOutput(commands));
  ASSERT_EQ(commands.size(), 3);
  EXPECT_EQ(commands[0].getType(), OutputType::Topic);
  EXPECT_EQ(commands[0].getArgument(0), QStringLiteral("greetings"));
  EXPECT_EQ(commands[1].getArgument(0), QStringLiteral("yes"));
  EXPECT_EQ(commands[2].getType(), OutputType::Scope);
}

// With no automata, both path listings append nothing to the list they are given, and the text of
// the automata is empty.
TEST(ModelRuleOutputTest, WithoutOutputAutomatonNothingIsProduced) {
  auto rule = makeRule(RuleType::Trigger);
  QList<QList<DlgElement*>> paths;
  rule->getOutputPaths(paths);
  rule->getInputPaths(paths);
  EXPECT_TRUE(paths.isEmpty());
  EXPECT_EQ(rule->getNfaText(), "");
}

}  // namespace
