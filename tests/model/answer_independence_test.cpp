// An answer depends on the model and the input only: not on the calls made
// before (a concept used twice in one rule, captured once), on two heard
// forms that hash alike, on another copy of the model being destroyed or
// recompiled, or on the buffer behind the caller's language text.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kTravel =
    "topic: ~travel ()\nlanguage: enu\n"
    "concept:(city) [paris london rome]\n"
    "concept:(c1) [go]\n"
    "dynamic: place\n"
    "u:(from ~city to _~city) going to $1\n"
    "u:(~c1 _[~c1 akalo]) ok\n"
    "u:(fly ~place to _~place) flying to $1\n";

std::unique_ptr<DialogModel> compiledModel(const char* topic) {
  std::unique_ptr<DialogModel> model(new DialogModel(DataManagerPtr(), ServicePtr(), ServicePtr()));
  model->execute(records(topic))->activateAll();
  model->compile();
  return model;
}

QString captured(DialogModel& model, const QString& input, int kind) {
  return model.match(input, "enu", RuleModel::Standard, kind, 0.5f)->getVariables().value("1").trimmed();
}

TEST(AnswerIndependenceTest, AConceptCapturesOnlyWhereItsLinkCaptures) {
  struct Case {
    const char* input;
    const char* value;
  };
  const Case cases[] = {{"from paris to london", "london"}, {"go akalo", "akalo"}, {"fly nice to lyon", "lyon"}};
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (int kind : {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Phonetic}) {
    std::unique_ptr<DialogModel> model = compiledModel(kTravel);
    model->setPhoneticMatching(true);
    // Every call as the first: the same calls again, and the dynamic
    // concept given its content anew between them.
    for (int round = 0; round < 3; ++round) {
      model->setConcept("place", "enu", {"nice", "lyon"});
      for (const Case& each : cases) {
        if (kind == MatcherKind::Phonetic && QString(each.input).startsWith("go")) continue;  // too short a key
        EXPECT_EQ(captured(*model, each.input, kind), each.value)
            << each.input << " kind " << kind << " round " << round;
      }
    }
  }
  // The approximate matcher answers every call as the first.
  std::unique_ptr<DialogModel> approximate = compiledModel(kTravel);
  const QString first = captured(*approximate, "from paris to london", MatcherKind::Approximate);
  captured(*approximate, "go akalo", MatcherKind::Approximate);
  EXPECT_EQ(captured(*approximate, "from paris to london", MatcherKind::Approximate), first);

  // Calls leave nothing in the automata: a model saved after some calls
  // loads and answers as a fresh one.
  std::unique_ptr<DialogModel> used = compiledModel(kTravel);
  for (const Case& each : cases) captured(*used, each.input, MatcherKind::Fast);
  used->serialize(folder.filePath("used.model"));
  DialogModel loaded(folder.filePath("used.model"), DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_EQ(captured(loaded, "from paris to london", MatcherKind::Fast), "london");
  EXPECT_EQ(captured(loaded, "go akalo", MatcherKind::Fast), "akalo");
}

TEST(AnswerIndependenceTest, HeardFormsThatHashAlikeAreEachCompared) {
  // Without its first letter "oncdxnjq" is "ncdxnjq", without its last
  // "oncdxnj": two forms with the same hash and length. A rule word one
  // letter shorter than the heard word is taken either way.
  for (const char* rule : {"oncdxnj", "ncdxnjq"}) {
    const QByteArray topic = QByteArray("topic: ~hash ()\nlanguage: enu\nu:(") + rule + ") ok\n";
    std::unique_ptr<DialogModel> model = compiledModel(topic.constData());
    for (int kind : {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Approximate})
      for (int call = 0; call < 2; ++call)
        EXPECT_NE(model->match("oncdxnjq", "enu", RuleModel::Standard, kind, 0.5f)->getRule(), nullptr)
            << rule << " kind " << kind << " call " << call;
  }
}

TEST(AnswerIndependenceTest, ACopyDestroyedOrRecompiledChangesNothingTheOthersAnswer) {
  const char* topic =
      "topic: ~copies ()\nlanguage: enu\ndynamic: fruit\n"
      "u:(hello robot) hi\nu:(I eat _~fruit) tasty $1\n";
  for (bool recompiled : {false, true}) {
    SCOPED_TRACE(recompiled ? "recompiled" : "destroyed");
    std::unique_ptr<DialogModel> original = compiledModel(topic);
    original->setConcept("fruit", "enu", {"plum"});
    ModelRule* hello = nullptr;
    for (ModelRule* rule : original->getRules())
      if (rule->getLexicon().contains("robot")) hello = rule;
    ASSERT_NE(hello, nullptr);
    hello->setActive(false);
    DialogModel copy(*original);
    if (recompiled)
      original->compile();
    else
      original.reset();
    hello->setActive(true);
    for (int kind : {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Approximate})
      EXPECT_EQ(copy.match("hello robot", "enu", RuleModel::Standard, kind, 0.5f)->getRule(), hello) << kind;
    EXPECT_EQ(captured(copy, "I eat plum", MatcherKind::Fast), "plum");
    hello->setActive(false);
    EXPECT_TRUE(copy.match("hello robot", "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f)->isEmpty());
    if (recompiled) {
      // The recompiled one answers from its own automata.
      hello->setActive(true);
      EXPECT_EQ(original->match("hello robot", "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f)->getRule(), hello);
    }
  }
}

TEST(AnswerIndependenceTest, TheLanguageIsToldByItsText) {
  std::unique_ptr<DialogModel> model = compiledModel("topic: ~hi ()\nlanguage: enu\nu:(hello robot) hi\n");
  model->execute(records("topic: ~salut ()\nlanguage: frf\nu:(bonjour robot) salut\n"))->activateAll();
  model->compile();
  // A caller's buffer, rewritten between two calls.
  QChar buffer[3] = {QLatin1Char('e'), QLatin1Char('n'), QLatin1Char('u')};
  const QString language = QString::fromRawData(buffer, 3);
  const auto matched = [&](const QString& input) {
    return !model->match(input, language, RuleModel::Standard, MatcherKind::Fast, 0.5f)->isEmpty();
  };
  EXPECT_TRUE(matched("hello robot"));
  buffer[0] = QLatin1Char('f');
  buffer[1] = QLatin1Char('r');
  buffer[2] = QLatin1Char('f');
  EXPECT_FALSE(matched("hello robot"));
  EXPECT_TRUE(matched("bonjour robot"));
}

}  // namespace
