// Compiling a model: the automata of every language, compiling again, and the
// statistical models under the semantic-model switch.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "compiler/dfagroup.h"
#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "elements/tokenizer.h"
#include "matching/statisticalsim.h"
#include "matching/statisticalsimprivate.h"
#include "model/dialogmodel.h"
#include "model/dialogmodelprivate.h"
#include "semantic_support.h"
#include "shown_log.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

// One concept and three trigger rules in "enu"; the French topic below holds a single trigger.
const char* kWeather =
    "topic: ~weather ()\nlanguage: enu\n"
    "concept:(sky) [sunny rainy]\n"
    "u:(is it ~sky today) it is\n"
    "u:(play some music) playing\n"
    "u:(sing a song) la la\n";
const char* kMeteo =
    "topic: ~meteo ()\nlanguage: frf\n"
    "u:(il fait beau) oui\n";

class CompileTest : public ::testing::Test {
protected:
  // Resets the process-wide semantic switch and the model path of both languages, which some tests
  // set, so no test's setting reaches the next.
  ~CompileTest() override {
    DialogModel::setSemanticModelEnabled(false);
    DialogModel::setSemanticModelPath(QString(), "enu");
    DialogModel::setSemanticModelPath(QString(), "frf");
  }

  // The text of each language's automaton per rule model.
  static QMap<QString, QMap<int, std::string>> automata(const DialogModelPrivate& model) {
    QMap<QString, QMap<int, std::string>> texts;
    for (auto group = model.dfaGroups.begin(); group != model.dfaGroups.end(); ++group)
      for (auto dfa = group.value()->getDfas().begin(); dfa != group.value()->getDfas().end(); ++dfa)
        texts[group.key()][dfa.key()] = dfa.value().toString();
    return texts;
  }

  QTemporaryDir dir;
  // The private class is used directly so the tests can reach its groups, compiled flag and
  // tokenizer.
  DialogModelPrivate model{DataManagerPtr(), ServicePtr(), ServicePtr()};
};

TEST_F(CompileTest, AnEmptyModelCompilesToNoGroup) {
  const ShownLog shown("Dialog.Model.personalData");
  xu::log::CapturingSink log;
  model.compile();
  EXPECT_TRUE(model.dfaGroups.isEmpty());
  EXPECT_TRUE(model.compiled);
  const auto lines = log.records();
  // An empty model still logs exactly two lines, the start and a timing that ends in " ms)", each
  // at level 4 in the shown category.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Compiling the model...");
  EXPECT_EQ(lines[1].text.rfind("...model compiled (", 0), 0u) << lines[1].text;
  EXPECT_EQ(lines[1].text.substr(lines[1].text.size() - 4), " ms)");
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, 4);
    EXPECT_EQ(line.category, "Dialog.Model.personalData");
    EXPECT_EQ(line.function, "ZE::Dialog::DialogModelPrivate::compile");
  }
}

TEST_F(CompileTest, OneGroupPerLanguageAndTheSameGroupsWhenCompiledAgain) {
  // Only the English topic is activated; the French one is left as executed.
  model.execute(records(kWeather))->activateAll();
  model.execute(records(kMeteo));
  model.compile();
  EXPECT_EQ(model.tokenizer->getMode(), Tokenizer::CompileMode);
  const auto first = automata(model);
  EXPECT_EQ(first.keys(), (QList<QString>{"enu", "frf"}));
  EXPECT_NE(first["enu"][RuleModel::Standard].find("music"), std::string::npos);
  EXPECT_NE(first["frf"][RuleModel::Standard].find("beau"), std::string::npos);
  EXPECT_TRUE(model.dfaGroups["enu"]->getDfa(RuleModel::Standard).isActive());

  // The new group pointer must differ from the old one, so a second compile rebuilds the groups,
  // while their text stays identical.
  const DfaGroup* before = model.dfaGroups["enu"].get();
  model.compile();  // the first groups are freed (the sanitizer build checks it)
  EXPECT_NE(model.dfaGroups["enu"].get(), before);
  EXPECT_EQ(automata(model), first);
  EXPECT_TRUE(model.dfaGroups["enu"]->getDfa(RuleModel::Standard).isActive());
  // With the switch off no statistical model is built.
  EXPECT_TRUE(model.statisticalSims.isEmpty()) << "the semantic-model switch is off";
}

// French is compiled first, then English is added; the second compile must cover both languages.
TEST_F(CompileTest, TopicsLoadedAfterACompilationJoinTheNextOne) {
  model.execute(records(kMeteo));
  model.compile();
  model.execute(records(kWeather));
  model.compile();
  EXPECT_EQ(automata(model).keys(), (QList<QString>{"enu", "frf"}));
}

TEST_F(CompileTest, AConceptRuleTurnedOffStopsItsUsersAfterAnyNumberOfCompiles) {
  const char* topic =
      "topic: ~one ()\nlanguage: enu\n"
      "concept:(city) [paris london rome]\n"
      "u:(hello robot) hi\n"
      "u:(from ~city to _~city) ok $1\n";
  // A non-empty result for the given matcher kind at threshold 0.8 counts as a match.
  const auto matched = [](DialogModel& model, int kind) {
    return !model.match("from paris to rome", "enu", RuleModel::Standard, kind, 0.8f)->isEmpty();
  };
  // (The approximate matcher does not take this sentence at all.)
  const int kinds[] = {MatcherKind::Fast, MatcherKind::FastApproximate};
  // The concept rule off before the compiles or after them; then on again.
  for (bool offFirst : {false, true}) {
    for (int compiles = 1; compiles <= 3; ++compiles) {
      SCOPED_TRACE(std::to_string(compiles) + (offFirst ? " compiles after the rule went off" : " compiles"));
      DialogModel one{DataManagerPtr(), ServicePtr(), ServicePtr()};
      one.execute(records(topic))->activateAll();
      ModelRule* city = one.getRuleOfConcept("city", "enu");
      ASSERT_NE(city, nullptr);
      if (offFirst) city->setActive(false);
      for (int i = 0; i < compiles; ++i) one.compile();
      // The concept rule is switched off and then on again after the compiles, with no compile in
      // between; its user rule must stop matching and then match again for both kinds.
      city->setActive(false);
      for (int kind : kinds) EXPECT_FALSE(matched(one, kind)) << "kind " << kind;
      city->setActive(true);
      for (int kind : kinds) EXPECT_TRUE(matched(one, kind)) << "kind " << kind;
    }
  }
}

TEST_F(CompileTest, SemanticModelsPerLanguageIndexTheRulesButConcepts) {
  DialogModel facade{DataManagerPtr(), ServicePtr(), ServicePtr()};
  facade.execute(records(kWeather))->activateAll();
  facade.execute(records(kMeteo));
  // The semantic model files must exist in the folder before compiling with the switch on.
  semantic_support::writeThemedModel(dir.path().toStdString(), "enu", facade);
  DialogModel::setSemanticModelEnabled(true);
  const ShownLog shown("Dialog.Model.personalData");
  xu::log::CapturingSink log;
  facade.compile();

  StatisticalSim* enu = facade.getStatisticalSim("enu");
  ASSERT_NE(enu, nullptr);
  ASSERT_NE(facade.getStatisticalSim("frf"), nullptr) << "a model object for every language";
  EXPECT_EQ(facade.getStatisticalSim("jpj"), nullptr);
  const ModelRule* sky = facade.getRuleOfConcept("sky", "enu");
  ASSERT_NE(sky, nullptr);
  const StatisticalSimPrivate& priv = *enu->privatePart();
  // The index holds the three trigger rules; the concept rule contributes no words, though it is
  // among the four active rules.
  EXPECT_EQ(priv.fRuleWords.count(sky->getId()), 0u) << "concept rules give no words";
  EXPECT_EQ(priv.fRuleIndex.size(), 3u);
  // Seeded with the rules active now: the three triggers and the concept.
  EXPECT_EQ(priv.fActive_rules.size(), 4u);

  std::vector<SimilarityGroup> groups;
  // "sing some song" yields one group holding both music rules.
  ASSERT_EQ(enu->matchInput("sing some song", groups, "enu"), 1);
  ASSERT_FALSE(groups.empty());
  ASSERT_EQ(groups[0].rules.size(), 2u) << "the two music rules";
  EXPECT_TRUE(facade.getRule(groups[0].rules[1])->getLexicon().contains("song"));

  bool logged = false;
  for (const auto& line : log.records()) logged = logged || line.text == " semantic model compiled for ";
  EXPECT_TRUE(logged);
}

TEST_F(CompileTest, AModelFileWithAnImpossibleSizeLeavesTheLanguageWithoutAModel) {
  DialogModel facade{DataManagerPtr(), ServicePtr(), ServicePtr()};
  facade.execute(records(kWeather))->activateAll();
  semantic_support::writeThemedModel(dir.path().toStdString(), "enu", facade);
  // Overwrites the written configuration with sizes far beyond what the model file holds.
  std::ofstream(dir.path().toStdString() + "/enu/model/model.conf") << "4294967296 4294967296\n";
  DialogModel::setSemanticModelEnabled(true);
  xu::log::CapturingSink log;
  facade.compile();
  ASSERT_NE(facade.getStatisticalSim("enu"), nullptr);
  // The language keeps a model object, but its dimension is zero and a level-2 log line names the
  // refusal.
  EXPECT_EQ(facade.getStatisticalSim("enu")->privatePart()->fModel.dim, 0);
  bool refused = false;
  for (const auto& line : log.records())
    refused = refused || (line.level == 2 && line.text.find("more than the file holds") != std::string::npos);
  EXPECT_TRUE(refused);
}

TEST_F(CompileTest, WithoutAConfiguredFolderTheInstalledModelIsUsed) {
  DialogModel facade{DataManagerPtr(), ServicePtr(), ServicePtr()};
  facade.execute(records(kWeather));
  DialogModel::setSemanticModelEnabled(true);
  xu::log::CapturingSink quiet;
  facade.compile();
  ASSERT_NE(facade.getStatisticalSim("enu"), nullptr);
  // With no folder configured, the path in use must contain the installed data folder for "enu".
  EXPECT_NE(facade.getStatisticalSim("enu")->privatePart()->fModelFolder.find("statisticalsim/data/enu/model"),
            std::string::npos);
}

}  // namespace
