// The model builder driven by parsed fixture topics: rules with their types,
// models, descriptions, sub-rule parents, automata and grammar texts; concept
// compilation, uses, dependencies and refusals; function arguments and
// parameters; recovery after a topic that fails half way; and the DFA group
// of a language.
#include <gtest/gtest.h>

#include <algorithm>

#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfagroup.h"
#include "compiler/ruletree.h"
#include "elements/dlgconcept.h"
#include "elements/dlgenumerate.h"
#include "elements/dlgfunction.h"
#include "elements/dlgfunctor.h"
#include "modelbuilder_support.h"
#include "xu/log.h"
#include "zeerror.h"

using namespace ZE::Dialog;
using ZE::Dialog::test::CompilingModel;
using ZE::Dialog::test::describeRules;

namespace {

const QString kEnu = QStringLiteral("enu");

QStringList sorted(QStringList list) {
  std::sort(list.begin(), list.end());
  return list;
}

QStringList lexicon(const DFA& dfa) { return sorted(dfa.getLexicon().values()); }

// The texts of the messages logged at level 2.
std::vector<std::string> errors(const xu::log::CapturingSink& sink) {
  std::vector<std::string> out;
  for (const xu::log::Record& record : sink.records())
    if (record.level == xu::log::LogLevel_Error) out.push_back(record.text);
  return out;
}

class ModelBuilderTest : public ::testing::Test {
protected:
  void loadFixtures() {
    model.load(QStringLiteral("lexicon_builder_enu.top"));
    model.load(QStringLiteral("builder_enu.top"));
  }
  ModelRule* rule(int id) { return model.rules->get(id); }
  DlgConcept* concept(const char* name) { return model.elements->getConcept(QString::fromLatin1(name), kEnu); }

  CompilingModel model;
};

TEST_F(ModelBuilderTest, TopicsBecomeRulesWithAutomataAndGrammarTexts) {
  loadFixtures();
  const std::vector<std::string> expected = {
      "concept greet model:standard app: topic:lexicon_builder lang:enu line:3 | "
      "0 --()--> 1;0 --()--> 2;1 --(hello)--> 3;2 --(hi)--> 3; |  | <rN>:(hello |hi);",
      "concept salutation model:standard app: topic:lexicon_builder lang:enu line:4 | "
      "0 --()--> 1;0 --()--> 2;1 --(greet)--> 3;2 --(good)--> 4;4 --(morning)--> 3; |  | "
      "<rN>:(<rN> |(good morning));",
      "concept colors model:standard app: topic:lexicon_builder lang:enu line:5 | "
      "0 --()--> 1;0 --()--> 2;0 --()--> 3;1 --(red)--> 4;2 --(green)--> 4;3 --(light)--> 5;"
      "5 --(blue)--> 4; |  | <rN>:(red |green |(light blue));",
      "concept unused model:standard app: topic:lexicon_builder lang:enu line:6 | "
      "0 --()--> 1;0 --()--> 2;1 --(never)--> 3;2 --(used)--> 3; |  | <rN>:(never |used);",
      "dynamic pets model:standard app: topic:builder lang:enu line:3 | 0 --(pets)--> 1; |  | "
      "!slot<pets>;",
      "u model:standard app: topic:builder lang:enu line:5 | 0 --(salutation)--> 1;1 --(robot)--> 2; | "
      "0 --(hello)--> 1;1 --(there)--> 2; | <rN>:<rN> robot;",
      "u1 model:standard app: topic:builder lang:enu line:6 | "
      "0 --()--> 1;0 --()--> 2;1 --(yes)--> 3;2 --(sure)--> 3; | 0 --(great)--> 1; | "
      "<rN>:<...>(yes |sure)<...>;",
      "c1 model:call app: topic:builder lang:enu line:7 | 0 --(fine)--> 1; | 0 --(good)--> 1; | "
      "<rN>:fine;",
      "c1 model:call app: topic:builder lang:enu line:8 | 0 --(Dialog/CallResult/error)--> 1; | "
      "0 --(sorry)--> 1; | ",
      "u model:standard app: topic:builder lang:enu line:9 | "
      "0 --(my)--> 1;1 --(name)--> 2;2 --(is)--> 3;3 --(*)--> 4;4 --()--> 5;4 --()--> 6;"
      "4 <--(*)-- 5; | 0 --(nice)--> 1;1 --(to)--> 2;2 --(meet)--> 3;3 --(you)--> 4;4 --(1)--> 5; | "
      "<rN>:my name is <...>;",
      "u model:standard app: topic:builder lang:enu line:10 | "
      "0 --(i)--> 1;1 --(like)--> 2;2 --(colors)--> 3;3 --()--> 4;3 --()--> 5;3 --()--> 6;"
      "4 --(very)--> 6;5 --(much)--> 6; | 0 --(me)--> 1;1 --(too)--> 2; | <rN>:i like <rN>[very |much];",
      "u model:standard app: topic:builder lang:enu line:11 | "
      "0 --(do)--> 1;1 --(you)--> 2;2 --(like)--> 3;3 --(pets)--> 4; | "
      "0 --(enumerate)--> 1;1 --(sCall)--> 2; | <rN>:do you like <pets>;",
      "proposal model:standard app: topic:builder lang:enu line:12 |  | "
      "0 --(how)--> 1;1 --(are)--> 2;2 --(you)--> 3; | ",
      "u model:recover app: topic:builder lang:enu line:14 | "
      "0 --()--> 1;0 --()--> 2;0 --()--> 3;1 --(maybe)--> 3;2 --(perhaps)--> 3; | "
      "0 --(sorry)--> 1;1 --(,)--> 2;2 --(i)--> 3;3 --(did)--> 4;4 --(not)--> 5;"
      "5 --(understand)--> 6; | <rN>:[maybe |perhaps];",
      "u model:recover app: topic:builder lang:enu line:15 | 0 --(tell)--> 1;1 --(me)--> 2; | "
      "0 --(sCall)--> 1;1 --(done)--> 2; | <rN>:tell me;",
  };
  EXPECT_EQ(describeRules(model.rules->getRules()), expected);

  // Sub-rules hang under the rule before them; the capture rule alone makes
  // no sentences: its trailing "^repeat" reaches no later rule.
  std::vector<int> parents, quiet;
  for (ModelRule* each : model.rules->getRules()) {
    parents.push_back(each->getParentId());
    if (each->hasNoSentences()) quiet.push_back(each->getId());
  }
  EXPECT_EQ(parents, (std::vector<int>{-1, -1, -1, -1, -1, -1, 5, 5, 5, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(quiet, std::vector<int>{9});
  EXPECT_EQ(rule(8)->getEvents().size(), 1);
  EXPECT_EQ(model.rules->getCurrentRuleTree()->getName(), QStringLiteral("builder"));
}

TEST_F(ModelBuilderTest, ConceptsAreCompiledAtOnceAndTheirUsesRecorded) {
  loadFixtures();
  EXPECT_EQ(lexicon(concept("salutation")->getDfa()),
            (QStringList{"good", "hello", "hi", "morning"}));
  EXPECT_EQ(concept("salutation")->getRuleId(), 1);
  EXPECT_EQ(concept("pets")->getRuleId(), 4);
  // A concept body records the concepts it uses; a trigger marks the concept
  // used and, through it, every concept its body used.
  EXPECT_EQ(rule(1)->getUsedConceptRules(), QList<ModelRule*>{rule(0)});
  std::vector<bool> used;
  for (int id = 0; id <= 4; ++id) used.push_back(rule(id)->isUsed());
  EXPECT_EQ(used, (std::vector<bool>{true, true, true, false, true}));
  // The dynamic concept's use in a trigger is recorded with the topic.
  EXPECT_EQ(model.rules->getCurrentRuleTree()->getDynamicRules(), QList<ModelRule*>{rule(11)});
}

// The compiled input of a rule with each link's captures ("[rule,mark]").
std::string capturedInput(ModelRule* rule) {
  DfaBuilder unregistered;
  DFA dfa = unregistered.compile(rule->getInputNfa()->getStart());
  const std::string text = dfa.toVerboseString();
  dfa.clear();
  return text;
}

TEST_F(ModelBuilderTest, CapturesRepeatsAndParametersStayWhereTheyBelong) {
  auto record = [](const char* name, const char* argument = "") {
    return ParsedCommand(QString::fromLatin1(name), QString::fromLatin1(argument), 1, 1);
  };
  model.loadText("topic: ~cap ()\nlanguage: enu\nu:(there _[a b] _*) ok\n");
  EXPECT_EQ(capturedInput(rule(0)),
            "0 --(there)--> 1\n1 --(a [0,1])--> 2\n1 --(b [0,1])--> 2\n2 --(* [0,2])--> 3\n"
            "3 --(* [0,2])--> 3\n");
  // A store and a repeat left pending at the end of a rule reach no later rule.
  model.executor.execute(model.builder, {record("TRIGGER", "u:"), record("word", "a"), record("ANSWER"),
                                         record("word", "b"), record("STORE"), record("REPEAT"),
                                         record("TRIGGER", "u:"), record("RULEORBEGIN"), record("word", "c"),
                                         record("word", "d"), record("RULEOREND"), record("ANSWER"),
                                         record("word", "e"), record("endTopic")});
  EXPECT_EQ(capturedInput(rule(2)), "0 --(c)--> 1\n0 --(d)--> 1\n");
  EXPECT_TRUE(rule(1)->hasNoSentences());
  EXPECT_FALSE(rule(2)->hasNoSentences());

  // Inside a parameter words stay whole and stay out of the grammar text,
  // which goes on after the parameter.
  model.executor.execute(model.builder, {record("TRIGGER", "u:"), record("word", "hello"),
                                         record("sCall", "x.y"), record("PARAMETERBEGIN", "("),
                                         record("word", "big dog"), record("PARAMETEREND", ")"),
                                         record("word", "there you"), record("ANSWER"), record("endTopic")});
  EXPECT_EQ(rule(3)->getStoredBnf(), QStringLiteral("<r3>:hello(there you);\n"));
  DlgFunction* call = model.elements->getFunctions().last();
  EXPECT_EQ(call->instantiate().getArguments(), (QStringList{"x.y", "big dog"}));
}

TEST_F(ModelBuilderTest, FunctionsReceiveTheirArgumentsAndParameters) {
  loadFixtures();
  QList<DlgFunction*> calls;
  for (DlgFunction* function : model.elements->getFunctions())
    if (function->getName() == QLatin1String("enumerate") || function->getName() == QLatin1String("sCall"))
      calls.append(function);
  ASSERT_EQ(calls.size(), 3);
  // ^enumerate(~pets): the parameter's automaton and its DFA.
  EXPECT_EQ(calls.at(0)->getArgumentCount(), 1);
  ASSERT_TRUE(calls.at(0)->isType(ElementType::Enumerate));
  EXPECT_EQ(static_cast<DlgEnumerate*>(calls.at(0))->getDfaCount(), 1);
  EXPECT_EQ(calls.at(1)->getArgumentCount(), 2);  // ^sCall(x.y(1))
  // "^applicationInfo(name)" has no command: its parameter reached no other call.
  EXPECT_EQ(calls.at(2)->getArgumentCount(), 2);  // ^sCall(a.b(2))
  EXPECT_EQ(model.builder->getParameterDepth(), 0);
  EXPECT_FALSE(model.builder->isWholeWords());
  // Parameter automata are numbered as rule 0 but registered with no rule:
  // rule 0 (the concept "greet") keeps the two states of its own automaton.
  EXPECT_EQ(rule(0)->getNodes().size(), 2);
}

TEST_F(ModelBuilderTest, DefinedFunctionsGetTheirBodyAndEachCallItsArguments) {
  model.loadText(
      "topic: ~defs ()\nlanguage: enu\n"
      "def: greet($who, $how) hello $who\n"
      "u:(hi) ^greet(Anna, warmly) ^greet(Bob)\n");
  ModelRule* definition = rule(0);
  EXPECT_EQ(definition->getType(), RuleType::Definition);
  EXPECT_EQ(definition->getConceptName(), QStringLiteral("greet"));
  EXPECT_EQ(definition->getNfaText(), "0 --(hello)--> 1\n1 --(who)--> 2\n");
  DlgFunctor* functor = model.elements->getFunctor(QStringLiteral("greet"), kEnu);
  EXPECT_EQ(functor->getParameterNames(), (QStringList{"who", "how"}));

  QList<DlgFunctor*> calls;
  for (DlgFunction* function : model.elements->getFunctions())
    if (function->isType(ElementType::Functor)) calls.append(static_cast<DlgFunctor*>(function));
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls.at(0)->getDefinition(), functor);
  EXPECT_EQ(calls.at(0)->getArgumentCount(), 2);
  EXPECT_EQ(calls.at(1)->getArgumentCount(), 1);

  // A call of a function nobody defined stops the topic.
  EXPECT_THROW(model.loadText("topic: ~calls ()\nlanguage: enu\nu:(hey) ^nobody(x)\n"), ZE::ZEError);
  EXPECT_EQ(model.builder->getParameterDepth(), 0);
}

TEST_F(ModelBuilderTest, ConceptErrorsAndBrokenTopics) {
  xu::log::CapturingSink sink;
  model.load(QStringLiteral("lexicon_builder_enu.top"));
  // Known to the language but defined by no rule: logged, the use dropped.
  concept("orphan");
  model.loadText("topic: ~orphans ()\nlanguage: enu\nu:(see ~orphan now) ok\n");
  EXPECT_EQ(errors(sink), std::vector<std::string>{"the concept orphanin enu is undefined"});
  EXPECT_EQ(model.rules->getLastRule()->getInputNfa()->toString(), "0 --(see)--> 1\n1 --(now)--> 2\n");

  // Unknown to the language: the topic breaks, and so do later uses of the
  // concepts it defined, until a lookup in it succeeds again. The error names
  // the topic-file line of the use.
  try {
    model.load(QStringLiteral("broken_builder_enu.top"));
    FAIL() << "an undefined concept must stop the topic";
  } catch (const ZE::ZEError& error) {
    EXPECT_NE(std::string(error.what()).find("Cannot find concept nothere in language enu (line 5)"), std::string::npos);
  }
  EXPECT_TRUE(model.builder->getBrokenTopics().contains(QStringLiteral("broken_builder")));
  try {
    model.load(QStringLiteral("uses_broken_enu.top"));
    FAIL() << "a concept of a broken topic must not be used";
  } catch (const ZE::ZEError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("Cannot use concept animals in language enu defined in topic broken_builder "
                        "which is broken (line 3)"),
              std::string::npos);
  }
}

TEST_F(ModelBuilderTest, ATopicAfterAFailedOneBuildsAsItWouldAlone) {
  CompilingModel alone;
  alone.load(QStringLiteral("lexicon_builder_enu.top"));
  const int firstAlone = alone.rules->getRuleCount();
  alone.load(QStringLiteral("builder_enu.top"));

  model.load(QStringLiteral("lexicon_builder_enu.top"));
  // The failure comes inside a call's parameter, with a capture pending in
  // the rule before.
  EXPECT_THROW(model.load(QStringLiteral("broken_builder_enu.top")), ZE::ZEError);
  EXPECT_EQ(model.builder->getParameterDepth(), 0);
  EXPECT_FALSE(model.builder->isWholeWords());
  const int first = model.rules->getRuleCount();
  model.load(QStringLiteral("builder_enu.top"));

  EXPECT_EQ(describeRules(model.rulesFrom(first)), describeRules(alone.rulesFrom(firstAlone)));
  EXPECT_EQ(model.tokenizer->getMode(), Tokenizer::CompileMode);
}

TEST_F(ModelBuilderTest, AConceptNeverContainsItself) {
  xu::log::CapturingSink sink;
  model.loadText(
      "topic: ~cycles ()\nlanguage: enu\n"
      "concept:(loop) [hello ~loop]\n"
      "concept:(b) [yes]\n"
      "concept:(a) [x ~b]\n"
      "concept:(b) [z ~a]\n"
      "u:(~loop ~a) ok\n");
  EXPECT_EQ(errors(sink),
            (std::vector<std::string>{
                "the concept loop in enu cannot be used in the concept loop, which it contains: the use is dropped",
                "the concept a in enu cannot be used in the concept b, which it contains: the use is dropped"}));
  EXPECT_EQ(lexicon(concept("loop")->getDfa()), QStringList{"hello"});
  EXPECT_EQ(lexicon(concept("b")->getDfa()), QStringList{"z"});
  EXPECT_EQ(lexicon(concept("a")->getDfa()), (QStringList{"x", "z"}));

  // The trigger's sentences walk through both concepts and end.
  QStringList sentences;
  model.rules->getLastRule()->generateSentences(sentences, -1);
  EXPECT_EQ(sorted(sentences), (QStringList{"hello x", "hello z"}));
}

TEST_F(ModelBuilderTest, ADynamicConceptDeclaredAgainTakesTheNewRule) {
  model.loadText("topic: ~dyn ()\nlanguage: enu\ndynamic: cities\nu:(go to ~cities) ok\ndynamic: cities\n");
  const QList<ModelRule*> rules = model.rules->getRules();
  ASSERT_EQ(rules.size(), 3);
  EXPECT_FALSE(rules.at(0)->isUsed());
  EXPECT_EQ(concept("cities")->getRuleId(), 2);
  EXPECT_EQ(rules.at(2)->getStoredBnf(), QStringLiteral("!slot<cities>;\n"));
}

// Every use of a concept in an input marks the rules its body used, so a
// dynamic concept's rule cleared by a new declaration is marked again by the
// next use of a concept that used it.
TEST_F(ModelBuilderTest, EachUseOfAConceptMarksTheRulesItsBodyUsed) {
  model.loadText("topic: ~dyn ()\nlanguage: enu\ndynamic: cities\nconcept:(places) [home ~cities]\n"
                 "u:(go to ~places) ok\ndynamic: cities\n");
  QList<ModelRule*> rules = model.rules->getRules();
  ASSERT_EQ(rules.size(), 4);
  EXPECT_FALSE(rules.at(0)->isUsed());
  EXPECT_TRUE(rules.at(1)->isUsed());
  model.loadText("topic: ~again ()\nlanguage: enu\nu:(back to ~places) ok\n");
  rules = model.rules->getRules();
  ASSERT_EQ(rules.size(), 5);
  EXPECT_TRUE(rules.at(0)->isUsed());
  EXPECT_TRUE(rules.at(1)->isUsed());
}

TEST_F(ModelBuilderTest, DfaGroupHoldsOneAutomatonPerModel) {
  loadFixtures();
  xu::log::CapturingSink sink;
  DfaGroup group;
  model.builder->buildDfaGroup(kEnu, &group);

  QList<int> models = group.getDfas().keys();
  std::sort(models.begin(), models.end());
  EXPECT_EQ(models, (QList<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_FALSE(group.getDfa(4).isEmpty());
  EXPECT_TRUE(group.getDfa(0).isEmpty());
  EXPECT_EQ(errors(sink), std::vector<std::string>{"The following rules can match empty strings: \n"
                                                   "u model:recover app: topic:builder lang:enu line:14"});

  // The same topics give the same automata, every time.
  CompilingModel again;
  again.load(QStringLiteral("lexicon_builder_enu.top"));
  again.load(QStringLiteral("builder_enu.top"));
  DfaGroup other;
  again.builder->buildDfaGroup(kEnu, &other);
  for (int each : models) EXPECT_EQ(group.getDfa(each).toString(), other.getDfa(each).toString()) << each;
  EXPECT_EQ(group.getDfa(4).toString(),
            "0 --(salutation)--> 1\n0 --(yes)--> 2\n0 --(sure)--> 2\n0 --(my)--> 3\n0 --(i)--> 4\n"
            "0 --(do)--> 5\n1 --(robot)--> 6\n3 --(name)--> 7\n4 --(like)--> 8\n5 --(you)--> 9\n"
            "7 --(is)--> 10\n8 --(colors)--> 11\n9 --(like)--> 12\n10 --(*)--> 13\n11 --(very)--> 14\n"
            "11 --(much)--> 14\n12 --(pets)--> 15\n13 --(*)--> 13\n");

  // The automata's states are registered with the rules that pass through them.
  EXPECT_FALSE(rule(5)->getNodes().isEmpty());
  model.rules->clearNodes();
  again.rules->clearNodes();
  group.clear();
  other.clear();
}

}  // namespace
