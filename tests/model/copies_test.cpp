// Copies of one model and their compilations: whatever order the copies
// compile in, each keeps following rule activation and the dynamic content
// while it answers from its automata, and services handed to one copy reach
// every copy that shares its elements.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "output_texts.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kLife =
    "topic: ~life ()\nlanguage: enu\ndynamic: dyn\n"
    "u:(hello robot) hi\n"
    "u:(bye) ciao\n"
    "u:(from ~dyn to _~dyn) going to $1\n";

const int kKinds[] = {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Approximate};

ModelRule* ruleWith(DialogModel& model, const QString& word) {
  for (ModelRule* rule : model.getRules())
    if (rule->getLexicon().contains(word)) return rule;
  ADD_FAILURE() << "no rule with " << word.toStdString();
  return nullptr;
}

Rule* chosen(DialogModel& model, const QString& input, int kind) {
  return model.match(input, "enu", RuleModel::Standard, kind, 0.8f)->getRule();
}

DataManagerPtr memoryData() {
  return boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
}

// The texts of the output given for `input`; "-" when nothing matched.
std::string answer(DialogModel& model, const QString& input) {
  const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.8f);
  return result->isEmpty() ? "-" : test::outputTexts(model, result);
}

// Copy `b` is made from a compiled `a`; then the copies compile in the
// order of the case. Every copy still holding automata keeps the dynamic
// content and follows a rule turned on again afterwards.
TEST(CopiesTest, EveryCompileOrderKeepsActivationAndContentForEachCopy) {
  struct Case {
    const char* name;
    const char* order;  // 'a', 'b': that copy compiles
  };
  const Case cases[] = {{"A twice", "aa"}, {"A then B", "ab"}, {"B then A", "ba"},
                        {"B twice", "bb"}, {"A-B-A-B", "abab"}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    DialogModel a{memoryData(), ServicePtr(), ServicePtr()};
    a.execute(records(kLife))->activateAll();
    ModelRule* bye = ruleWith(a, "bye");
    ASSERT_NE(bye, nullptr);
    bye->setActive(false);
    a.compile();
    a.setConcept("dyn", "enu", {"paris", "london"});
    DialogModel b(a);
    for (const char* step = each.order; *step; ++step) (*step == 'a' ? a : b).compile();
    bye->setActive(true);
    for (DialogModel* copy : {&a, &b}) {
      const char* name = copy == &a ? "A" : "B";
      for (int kind : kKinds) EXPECT_EQ(chosen(*copy, "bye", kind), bye) << name << " kind " << kind;
      EXPECT_EQ(answer(*copy, "from paris to london"), "going to london") << name;
    }
    bye->setActive(false);
    for (DialogModel* copy : {&a, &b})
      for (int kind : kKinds) EXPECT_EQ(chosen(*copy, "bye", kind), nullptr) << "kind " << kind;
  }
}

// Once no other copy answers from the earlier automata, a recompile starts
// afresh: the dynamic content goes, activation still reaches the new ones.
TEST(CopiesTest, TheLastCopyHoldingAutomataRecompilesAfresh) {
  for (bool destroyed : {true, false}) {
    SCOPED_TRACE(destroyed ? "the other copy destroyed" : "the other copy cleared");
    DialogModel a{memoryData(), ServicePtr(), ServicePtr()};
    a.execute(records(kLife))->activateAll();
    a.compile();
    a.setConcept("dyn", "enu", {"paris", "london"});
    auto b = std::make_unique<DialogModel>(a);
    a.compile();
    if (destroyed)
      b.reset();
    else
      b->clear();
    EXPECT_EQ(answer(a, "from paris to london"), "going to london");
    a.compile();
    EXPECT_EQ(answer(a, "from paris to london"), "-");
    ModelRule* bye = ruleWith(a, "bye");
    ASSERT_NE(bye, nullptr);
    bye->setActive(false);
    EXPECT_EQ(chosen(a, "bye", MatcherKind::Fast), nullptr);
    bye->setActive(true);
    EXPECT_EQ(chosen(a, "bye", MatcherKind::Fast), bye);
  }
}

// Services given to one copy reach its copies, so each writes its captures
// where its output reads them; a copy cleared afterwards changes nothing
// for the others.
TEST(CopiesTest, NewServicesReachEveryCopySharingTheElements) {
  const char* topic = "topic: ~names ()\nlanguage: enu\nu:(my name is _*) nice to meet you $1\n";
  struct Case {
    const char* name;
    std::function<void(DialogModel&, const DataManagerPtr&)> change;
  };
  const std::vector<Case> cases = {
      {"new data manager", [](DialogModel& a, const DataManagerPtr& data) { a.setServices(data, {}, {}); }},
      {"new data manager, then cleared",
       [](DialogModel& a, const DataManagerPtr& data) {
         a.setServices(data, {}, {});
         a.clear();
       }},
      {"cleared", [](DialogModel& a, const DataManagerPtr&) { a.clear(); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    DialogModel a(memoryData(), ServicePtr(), ServicePtr());
    a.execute(records(topic))->activateAll();
    a.compile();
    DialogModel b(a);
    ASSERT_EQ(answer(b, "my name is bob"), "nice to meet you bob");
    const DataManagerPtr second = memoryData();
    each.change(a, second);
    EXPECT_EQ(answer(b, "my name is bob"), "nice to meet you bob");
    DialogModel c(b);
    EXPECT_EQ(answer(c, "my name is tom"), "nice to meet you tom");
  }

  // Without a data manager no copy binds its captures, as a model built
  // without one: the output then fails as a whole.
  DialogModel alone{DataManagerPtr(), ServicePtr(), ServicePtr()};
  alone.execute(records(topic))->activateAll();
  alone.compile();
  const std::string without = answer(alone, "my name is bob");
  DialogModel a(memoryData(), ServicePtr(), ServicePtr());
  a.execute(records(topic))->activateAll();
  a.compile();
  DialogModel b(a);
  a.setServices(DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_EQ(answer(a, "my name is bob"), without);
  EXPECT_EQ(answer(b, "my name is bob"), without);
  const DataManagerPtr data = memoryData();
  b.setServices(data, ServicePtr(), ServicePtr());
  EXPECT_EQ(answer(a, "my name is bob"), "nice to meet you bob");
  EXPECT_EQ(answer(b, "my name is bob"), "nice to meet you bob");
}

}  // namespace
