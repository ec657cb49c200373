// Answering inputs through the facade: the matcher kinds and the switches,
// outputs with captured variables, input labels, tags and events, dynamic
// concepts, and the statistical matcher over two languages and a recompile.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTime>
#include <boost/make_shared.hpp>
#include <malloc.h>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgin.h"
#include "elements/dlgtag.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"
#include "shown_log.h"
#include "xu/log.h"
#include "zeerror.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kShop =
    "topic: ~shop ()\nlanguage: enu\n"
    "dynamic: items\n"
    "concept:(colours) [red blue]\n"
    "u:(hello my dear robot) hi\n"
    "u:(I want a _~items) here is your $1\n"
    "u:(where do I live) you live in $city\n"
    "u:(e:Door/Open) welcome\n";

bool logged(const xu::log::CapturingSink& sink, int level, const std::string& category, const std::string& text) {
  for (const auto& record : sink.records())
    if (record.level == level && record.category == category && record.text == text) return true;
  return false;
}

class MatchingTest : public ::testing::Test {
protected:
  MatchingTest() : data(boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr())) {
    model.execute(records(kShop))->activateAll();
  }
  ~MatchingTest() override {
    DialogModel::setStatisticalMatchingOnly(false);
    DialogModel::setSemanticModelEnabled(false);
  }

  ModelRule* ruleWith(const QString& word) {
    for (ModelRule* rule : model.getRules())
      if (rule->getType() == RuleType::Trigger && rule->getLexicon().contains(word)) return rule;
    return nullptr;
  }
  Rule* chosen(const QString& input, int kind, float threshold = 0.5f) {
    return model.match(input, "enu", RuleModel::Standard, kind, threshold)->getRule();
  }

  DataManagerPtr data;
  DialogModel model{data, ServicePtr(), ServicePtr()};
};

TEST_F(MatchingTest, EachKindPicksItsMatcherUnderTheSwitches) {
  xu::log::CapturingSink log;
  EXPECT_TRUE(model.match("hello my dear robot", "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f)->isEmpty())
      << "not compiled yet";
  model.compile();
  ModelRule* hello = ruleWith("dear");
  ASSERT_NE(hello, nullptr);

  EXPECT_EQ(chosen("hello my dear robot", MatcherKind::Fast), hello);
  EXPECT_EQ(chosen("hello my dear robot", MatcherKind::FastApproximate), hello);
  // One element missing: only the approximate matcher (kinds 2, 7, -1, ...)
  // accepts, and only under a threshold below 2/3.
  for (int kind : {0, 1}) EXPECT_EQ(chosen("hello my robot", kind), nullptr) << kind;
  for (int kind : {2, 7, -1}) {
    EXPECT_EQ(chosen("hello my robot", kind, 0.5f), hello) << kind;
    EXPECT_EQ(chosen("hello my robot", kind, 0.8f), nullptr) << kind;
  }

  log.clear();
  EXPECT_EQ(chosen("hello my dear robot", MatcherKind::Phonetic), nullptr) << "phonetic switch off";
  EXPECT_EQ(chosen("hello my dear robot", MatcherKind::Statistical), nullptr) << "semantic switch off";
  EXPECT_TRUE(log.records().empty());
  model.setPhoneticMatching(true);
  EXPECT_EQ(chosen("hello my dear robot", MatcherKind::Phonetic), hello);

  DialogModel::setSemanticModelEnabled(true);  // but compiled without: no model
  log.clear();
  EXPECT_EQ(chosen("hello my dear robot", MatcherKind::Statistical), nullptr);
  EXPECT_TRUE(logged(log, 2, "Dialog.sim", "No statistical sim for language enu"));

  DialogModel::setStatisticalMatchingOnly(true);
  for (int kind : {0, 1, 2, 4}) EXPECT_EQ(chosen("hello my dear robot", kind), nullptr) << kind;
  DialogModel::setStatisticalMatchingOnly(false);

  // A matched input is logged with the rule that matched it, on the model's
  // personal category: only when the level list names it.
  log.clear();
  chosen("hello my dear robot", MatcherKind::Fast);
  for (const auto& record : log.records())
    EXPECT_EQ(record.text.find("hello my dear robot"), std::string::npos) << record.category << ": " << record.text;
  const ShownLog shown("Dialog.Model.personalData");

  // A language without automata.
  EXPECT_TRUE(model.match("bonjour", "frf", RuleModel::Standard, MatcherKind::Fast, 0.5f)->isEmpty());
  log.clear();
  EXPECT_TRUE(model.matchEvent("Door/Open", RuleModel::Standard, "frf", QString())->isEmpty());
  EXPECT_TRUE(logged(log, 4, "Dialog.Model.personalData", "Door/Open is not matched by the model"));

  log.clear();
  chosen("hello my dear robot", MatcherKind::Fast);
  EXPECT_TRUE(logged(log, 4, "Dialog.Model.personalData",
                     "hello my dear robot is matched by rule " + hello->getDescription().toStdString()));
}

TEST_F(MatchingTest, TheFastMatcherKeptForTheModelAnswersEveryCallAfresh) {
  model.compile();
  ModelRule* hello = ruleWith("dear");
  ModelRule* live = ruleWith("live");
  ASSERT_NE(hello, nullptr);
  ASSERT_NE(live, nullptr);
  const auto match = [](DialogModel& on, const QString& input) {
    return on.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
  };
  // A result kept by the caller stays as it was through the calls after it.
  const MatchingResultPtr first = match(model, "hello my dear robot");
  // A copy of its own: a copy of the QString would share the result's text.
  const std::string firstText = first->getText().toStdString();
  EXPECT_EQ(first->getRule(), hello);
  EXPECT_EQ(match(model, "where do I live")->getRule(), live);
  EXPECT_TRUE(match(model, "where do I sleep")->isEmpty());
  EXPECT_EQ(first->getRule(), hello);
  EXPECT_EQ(first->count(), 1);
  EXPECT_EQ(first->getText().toStdString(), firstText);
  // A result its caller let go of may serve the next call: nothing of its
  // last answer stays.
  EXPECT_EQ(match(model, "where do I live")->count(), 1);
  const MatchingResultPtr next = match(model, "hello my dear robot");
  EXPECT_EQ(next->count(), 1);
  EXPECT_EQ(next->getRule(), hello);
  EXPECT_EQ(next->getText().toStdString(), firstText);
  EXPECT_NE(next, first);
  // A copy of the model and a recompiled model answer as before.
  DialogModel copy(model);
  EXPECT_EQ(match(copy, "where do I live")->getRule(), live);
  EXPECT_EQ(match(model, "hello my dear robot")->getText().toStdString(), firstText);
  model.compile();
  EXPECT_EQ(match(model, "hello my dear robot")->getText().toStdString(), firstText);
  EXPECT_TRUE(match(model, "hello my robot")->isEmpty());
  // The kept result's text is written when read, after the tables it was
  // found through were rebuilt.
  EXPECT_EQ(first->getText().toStdString(), firstText);
}

TEST_F(MatchingTest, ALanguageTextTheCallerHoldsIsMatchedOnTheLastCompile) {
  // From its second call on, a caller that holds its language text is told
  // by the text's identity; what answers must still be the last compile.
  const QString enu = QStringLiteral("enu");
  const auto match = [&](const QString& input) {
    return model.match(input, enu, RuleModel::Standard, MatcherKind::Fast, 0.5f);
  };
  model.compile();
  EXPECT_EQ(match("hello my dear robot")->getRule(), ruleWith("dear"));
  EXPECT_TRUE(match("good night robot")->isEmpty());
  model.execute(records("topic: ~night ()\nlanguage: enu\nu:(good night robot) sleep well\n"))->activateAll();
  model.compile();
  ASSERT_NE(ruleWith("night"), nullptr);
  EXPECT_EQ(match("good night robot")->getRule(), ruleWith("night"));
  EXPECT_EQ(match("hello my dear robot")->getRule(), ruleWith("dear"));
  // Another language between two calls, and back.
  EXPECT_TRUE(model.match("hello my dear robot", "frf", RuleModel::Standard, MatcherKind::Fast, 0.5f)->isEmpty());
  EXPECT_EQ(match("good night robot")->getRule(), ruleWith("night"));
}

// A rule holds a decimal number as one word; the sentences written for it
// are answered by it with every matcher that walks the rule's words.
TEST(DecimalMatchingTest, EverySentenceOfARuleWithADecimalNumberMatchesIt) {
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  model.execute(records("topic: ~numbers ()\nlanguage: enu\n"
                        "u:(or 3.5) a\nu:(take -0.25 of it) b\nu:(pay .5 now) c\nu:(version 3.5.7) d\n"
                        "u:(at [1.5 2.75] percent) e\nu:(the 3 pieces) f\n"))
      ->activateAll();
  model.setPhoneticMatching(true);
  model.compile();
  int sentences = 0;
  for (ModelRule* rule : model.getRules()) {
    if (rule->getType() != RuleType::Trigger) continue;
    QStringList written;
    rule->generateSentences(written, 10);
    for (const QString& sentence : written) {
      ++sentences;
      for (int kind : {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Approximate,
                       MatcherKind::Phonetic})
        EXPECT_EQ(model.match(sentence, "enu", RuleModel::Standard, kind, 0.5f)->getRule(), rule)
            << sentence.toStdString() << " kind " << kind;
    }
  }
  EXPECT_EQ(sentences, 7);
}

TEST_F(MatchingTest, OutputBindsTheCapturesForTheWalkAndDropsThem) {
  model.compile();
  ModelRule* live = ruleWith("live");
  ASSERT_NE(live, nullptr);
  const MatchingResultPtr result = boost::make_shared<MatchingResult>();
  result->addResult(live->getPriority(), 0.1f, live, Variables{{"1", "Paris "}, {"city", "Paris "}}, false, 4,
                    QString(), QString());

  QList<OutputCommand> out;
  model.getOutput(result, out);
  ASSERT_GE(out.size(), 3);
  // The named capture as assigned (untrimmed), none for the numbered one,
  // then the topic, then the output, which reads the trimmed binding.
  EXPECT_EQ(out[0].getType(), OutputType::Assignment);
  EXPECT_EQ(out[0].getArguments(), (QStringList{"city", "Paris "}));
  EXPECT_EQ(out[1].getType(), OutputType::Topic);
  EXPECT_EQ(out[1].getArguments(), QStringList{"shop"});
  QString text;
  for (int i = 2; i < out.size(); ++i) text += out[i].getArguments().join("|") + "|";
  EXPECT_TRUE(text.contains("|Paris|")) << text.toStdString();
  EXPECT_TRUE(data->getMemoryVariable("city").isEmpty()) << "bindings dropped after the output";
  EXPECT_TRUE(data->getMemoryVariable("1").isEmpty());

  // The same for a given rule id; nothing for an unknown one or an empty result.
  QList<OutputCommand> byId;
  model.getOutput(result, live->getId(), byId);
  EXPECT_EQ(byId.first().getArguments(), (QStringList{"city", "Paris "}));
  xu::log::CapturingSink log;
  QList<OutputCommand> none;
  model.getOutput(result, 10000, none);
  model.getOutput(boost::make_shared<MatchingResult>(), none);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_TRUE(logged(log, 2, "Dialog.Model.personalData",
                     " You are tryning to get an ouptut of an empty matching. "));
}

TEST_F(MatchingTest, InputLabelsTagsAndEvents) {
  model.compile();
  ModelRule* hello = ruleWith("dear");
  ModelRule* live = ruleWith("live");
  auto elements = model.getElementManager();
  for (ModelRule* rule : {hello, live}) {
    elements->getIn("label", "enu", "shop", rule->getId());
    elements->getTag("mark", "enu", "shop", rule->getId());
  }
  live->unload();
  // Labels: loaded rules in list order; tags: every rule, last first.
  EXPECT_EQ(model.matchIn("label", "shop", "enu")->getRules(), (QList<Rule*>{hello}));
  EXPECT_EQ(model.matchTag("mark", "shop", "enu")->getRules(), (QList<Rule*>{live, hello}));
  EXPECT_TRUE(model.matchIn("other", "shop", "enu")->isEmpty());

  ModelRule* door = nullptr;
  for (ModelRule* rule : model.getRules())
    if (rule->getEvents().size() == 1) door = rule;
  ASSERT_NE(door, nullptr);
  EXPECT_TRUE(model.matchEvent("Door/Open", RuleModel::Standard, "enu", QString())->isEmpty()) << "not raised";
  ASSERT_TRUE(model.raiseEvent("Door/Open", "1", QTime::currentTime()));
  EXPECT_EQ(model.matchEvent("Door/Open", RuleModel::Standard, "enu", QString())->getRule(), door);
  EXPECT_EQ(model.matchEvent("Door/Open", RuleModel::Standard, "enu", "shop")->getRules(), (QList<Rule*>{door}));
  EXPECT_TRUE(model.matchEvent("Door/Open", RuleModel::Standard, "enu", "elsewhere")->isEmpty());

  // The output of the event's rule lowers the event again.
  QList<OutputCommand> out;
  model.getOutput(model.matchEvent("Door/Open", RuleModel::Standard, "enu", QString()), out);
  EXPECT_FALSE(out.isEmpty());
  EXPECT_TRUE(model.matchEvent("Door/Open", RuleModel::Standard, "enu", QString())->isEmpty());
}

TEST_F(MatchingTest, DynamicConceptsTakeNewContentOnlyInACompiledModel) {
  auto expectError = [&](const QString& name, const std::string& text) {
    try {
      model.setConcept(name, "enu", {"apple"});
      ADD_FAILURE() << "no error for " << name.toStdString();
    } catch (const ZE::ZEError& error) {
      EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("setConcept"), std::string::npos);
    }
  };
  expectError("items", "You cannot set a concept to an empty model. This can happen if the model is not compiled yet");
  model.compile();
  expectError("fruit", "The concept fruit does not exist in language enu");
  expectError("colours",
              "The concept colours in language enu is not a dynamic concept. You can set only dynamic concept");

  ModelRule* want = ruleWith("want");
  ASSERT_NE(want, nullptr);
  EXPECT_EQ(chosen("I want a green apple", MatcherKind::Fast), nullptr) << "the concept is empty";
  model.setConcept("items", "enu", {"green apple", "pear"});
  const MatchingResultPtr result = model.match("I want a green apple", "enu", RuleModel::Standard, 0, 0.5f);
  EXPECT_EQ(result->getRule(), want);
  EXPECT_EQ(result->getVariables().value("1").trimmed(), QStringLiteral("green apple"));
  model.setConcept("items", "enu", {"plum"});
  EXPECT_EQ(chosen("I want a green apple", MatcherKind::Fast), nullptr);
  EXPECT_EQ(chosen("I want a plum", MatcherKind::Fast), want);
}

TEST_F(MatchingTest, SettingAConceptOftenKeepsMemoryFlat) {
  model.compile();
  ModelRule* items = model.getRuleOfConcept("items", "enu");
  ASSERT_NE(items, nullptr);
  const QStringList values[] = {{"green apple", "pear"}, {"plum"}, {"ripe red cherry", "fig", "kiwi"}};
  auto setMany = [&](int times) {
    for (int i = 0; i < times; ++i) model.setConcept("items", "enu", values[i % 3]);
  };
  setMany(300);  // each run ends on the third set of values
  const int states = items->getNodes().size();
  const size_t before = mallinfo2().uordblks;
  setMany(9702);
  const size_t after = mallinfo2().uordblks;
  EXPECT_EQ(items->getNodes().size(), states) << "the rule counts the current automaton only";
  // Allocator noise aside, nothing grows with the number of calls (under a
  // sanitizer the figures stay at zero and the leak check stands in).
  EXPECT_LT(after, before + 64 * 1024) << before << " -> " << after;
  EXPECT_EQ(chosen("I want a ripe red cherry", MatcherKind::Fast), ruleWith("want"));
}

// The statistical matcher through the facade, with a model per language.
class StatisticalMatchingTest : public ::testing::Test {
protected:
  StatisticalMatchingTest() {
    enuTopic = model.execute(records("topic: ~music ()\nlanguage: enu\n"
                                     "u:(is it sunny today) it is\n"
                                     "u:(play some music) playing\n"
                                     "u:(sing a song) la la\n"));
    frfTopic = model.execute(records("topic: ~musique ()\nlanguage: frf\n"
                                     "u:(play some music) je joue\n"
                                     "u:(is it sunny today) oui\n"));
    enuTopic->activateAll();
    frfTopic->activateAll();
    semantic_support::writeThemedModel(dir.path().toStdString(), "enu", model);
    semantic_support::writeThemedModel(dir.path().toStdString(), "frf", model);
    DialogModel::setSemanticModelEnabled(true);
  }
  ~StatisticalMatchingTest() override {
    DialogModel::setSemanticModelEnabled(false);
    DialogModel::setStatisticalMatchingOnly(false);
    DialogModel::setSemanticModelPath(QString(), "enu");
    DialogModel::setSemanticModelPath(QString(), "frf");
  }

  ModelRule* rule(const boost::shared_ptr<RuleTree>& topic, const QString& word) {
    for (ModelRule* candidate : topic->getRules(RuleType::Trigger))
      if (candidate->getLexicon().contains(word)) return candidate;
    return nullptr;
  }
  Rule* chosen(const QString& input, const QString& language, int category = RuleModel::Standard) {
    return model.match(input, language, category, MatcherKind::Statistical, 0.0f)->getRule();
  }

  QTemporaryDir dir;
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  boost::shared_ptr<RuleTree> enuTopic, frfTopic;
};

TEST_F(StatisticalMatchingTest, AnswersTheMostSimilarRuleOfTheRequestedModel) {
  ModelRule* sing = rule(enuTopic, "song");
  ModelRule* play = rule(enuTopic, "music");
  sing->setModel(RuleModel::Recover);  // before compiling: it joins the recover automaton
  xu::log::CapturingSink log;
  model.compile();
  // "sing a song" is closest to the recover rule; the standard rule of the
  // next group is answered under the standard model.
  EXPECT_EQ(chosen("sing a song", "enu", RuleModel::Recover), sing);
  EXPECT_EQ(chosen("sing a song", "enu"), play);
  const MatchingResultPtr result = model.match("sing a song", "enu", RuleModel::Standard, 3, 0.0f);
  EXPECT_EQ(result->count(), 1);
  EXPECT_EQ(result->getBestDistance(), 0.0f);
  bool similarityLogged = false;
  for (const auto& line : log.records())
    similarityLogged = similarityLogged || (line.category == "StatisticalMatcher" &&
                                            line.text.rfind("Similarity ", 0) == 0 &&
                                            line.text.find(" Vocabulary: ") != std::string::npos);
  EXPECT_TRUE(similarityLogged);
  EXPECT_EQ(chosen("rainy weather", "enu"), rule(enuTopic, "sunny"));
  // Unknown words are similar to nothing (one group of similarity 0).
  EXPECT_EQ(chosen("xyzzy plugh", "enu"), nullptr);
  sing->setModel(RuleModel::Standard);

  // Statistical only: the other kinds answer nothing, this one still does.
  DialogModel::setStatisticalMatchingOnly(true);
  EXPECT_TRUE(model.match("play some music", "enu", RuleModel::Standard, 0, 0.5f)->isEmpty());
  EXPECT_EQ(chosen("play some music", "enu"), play);
}

TEST_F(StatisticalMatchingTest, EachLanguageGetsItsOwnActivationChangesAlsoAfterARecompile) {
  xu::log::CapturingSink quiet;
  model.compile();
  ModelRule* enuPlay = rule(enuTopic, "music");
  ModelRule* frfPlay = rule(frfTopic, "music");
  EXPECT_EQ(chosen("play some music", "enu"), enuPlay);
  EXPECT_EQ(chosen("play some music", "frf"), frfPlay);

  // Both changes are made before either language matches: the English match
  // must leave the French change for the French model.
  enuPlay->setActive(false);
  frfPlay->setActive(false);
  EXPECT_NE(chosen("play some music", "enu"), enuPlay);
  EXPECT_EQ(chosen("play some music", "frf"), nullptr) << "no other French music rule";

  frfPlay->setActive(true);
  EXPECT_EQ(chosen("play some music", "frf"), frfPlay);

  // A recompile builds new models that start from the rules active now.
  model.compile();
  EXPECT_NE(chosen("play some music", "enu"), enuPlay);
  EXPECT_EQ(chosen("play some music", "frf"), frfPlay);
  enuPlay->setActive(true);
  EXPECT_EQ(chosen("play some music", "enu"), enuPlay);
}

}  // namespace
