// A match result kept between calls: the model that made it (and its copies)
// answers it for as long as it holds the result's rules; once they are gone
// (cleared, loaded, assigned) or for another model it answers nothing, with a
// log line (the sanitizer builds tell a freed rule read).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <functional>
#include <memory>
#include <string>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kGuests =
    "topic: ~guests ()\nlanguage: enu\n"
    "dynamic: places\n"
    "concept:(rooms) [kitchen garden]\n"
    "u:(go to the _~rooms) going to $1\n"
    "u:(visit ~places) visiting\n";

const char* kOther =
    "topic: ~other ()\nlanguage: enu\n"
    "u:(go to the kitchen) not mine\n";

DataManagerPtr memoryData() {
  return boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
}

std::unique_ptr<DialogModel> compiled(const char* topic, const DataManagerPtr& data) {
  std::unique_ptr<DialogModel> model(new DialogModel(data, ServicePtr(), ServicePtr()));
  model->execute(records(topic))->activateAll();
  model->compile();
  return model;
}

// The texts of the output; "-" when there is none.
std::string texts(const QList<OutputCommand>& out) {
  QStringList words;
  for (const OutputCommand& command : out)
    if (command.getType() == OutputType::Text) words << command.getArguments();
  return out.isEmpty() ? "-" : words.join(QLatin1Char(' ')).toStdString();
}

bool loggedOtherRules(const xu::log::CapturingSink& sink) {
  for (const auto& record : sink.records())
    if (record.level == 2 && record.text.find("other rules than this model's") != std::string::npos) return true;
  return false;
}

// After each change the kept result is asked of `asked` (the model itself
// unless the case names another) through both forms of `getOutput`.
TEST(KeptResultTest, AnswersWhileTheModelHoldsItsRulesAndNothingAfter) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString archive = dir.filePath("other.model");
  const DataManagerPtr data = memoryData();
  compiled(kOther, data)->serialize(archive);

  struct Case {
    const char* name;
    // Changes the model; answers the model to ask.
    std::function<DialogModel*(std::unique_ptr<DialogModel>& model, std::unique_ptr<DialogModel>& kept)> change;
    const char* answer;
  };
  const Case cases[] = {
      {"nothing changed", [](auto& model, auto&) { return model.get(); }, "going to kitchen"},
      {"compiled again",
       [](auto& model, auto&) {
         model->compile();
         return model.get();
       },
       "going to kitchen"},
      {"a dynamic concept set",
       [](auto& model, auto&) {
         model->setConcept("places", "enu", {"paris", "rome"});
         return model.get();
       },
       "going to kitchen"},
      {"the topic loaded again",
       [](auto& model, auto&) {
         model->execute(records(kGuests))->activateAll();
         model->compile();
         return model.get();
       },
       "going to kitchen"},
      {"asked of a copy",
       [](auto& model, auto& kept) {
         kept.reset(new DialogModel(*model));
         return kept.get();
       },
       "going to kitchen"},
      {"cleared, asked of a copy made before",
       [](auto& model, auto& kept) {
         kept.reset(new DialogModel(*model));
         model->clear();
         return kept.get();
       },
       "going to kitchen"},
      {"cleared",
       [](auto& model, auto&) {
         model->clear();
         return model.get();
       },
       "-"},
      {"cleared and loaded again",
       [](auto& model, auto&) {
         model->clear();
         model->execute(records(kGuests))->activateAll();
         model->compile();
         return model.get();
       },
       "-"},
      {"loaded from an archive",
       [&archive](auto& model, auto&) {
         model->deserialize(archive);
         return model.get();
       },
       "-"},
      {"assigned another model",
       [&data](auto& model, auto&) {
         *model = *compiled(kOther, data);
         return model.get();
       },
       "-"},
      {"asked of another model",
       [&data](auto&, auto& kept) {
         kept = compiled(kOther, data);
         return kept.get();
       },
       "-"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::unique_ptr<DialogModel> model = compiled(kGuests, data);
    const MatchingResultPtr result = model->match("go to the kitchen", "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
    ASSERT_FALSE(result->isEmpty());
    const int ruleId = result->getRuleId();
    std::unique_ptr<DialogModel> kept;
    DialogModel* asked = each.change(model, kept);

    xu::log::CapturingSink log;
    QList<OutputCommand> out;
    asked->getOutput(result, out);
    EXPECT_EQ(texts(out), each.answer);
    QList<OutputCommand> byId;
    asked->getOutput(result, ruleId, byId);
    if (std::string(each.answer) == "-") {
      EXPECT_TRUE(byId.isEmpty());
      EXPECT_TRUE(loggedOtherRules(log));
    } else {
      EXPECT_EQ(texts(byId), each.answer);
      EXPECT_FALSE(loggedOtherRules(log));
    }
  }
}

// A result filled by the caller names rules it took from the model: it is
// answered as before; merged with a result of other rules it names none.
TEST(KeptResultTest, ResultsTheCallerFillsOrMerges) {
  const DataManagerPtr data = memoryData();
  std::unique_ptr<DialogModel> model = compiled(kGuests, data);
  std::unique_ptr<DialogModel> other = compiled(kOther, data);
  const MatchingResultPtr mine = model->match("go to the kitchen", "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
  const MatchingResultPtr theirs = other->match("go to the kitchen", "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
  ASSERT_FALSE(mine->isEmpty());
  ASSERT_FALSE(theirs->isEmpty());

  const MatchingResultPtr filled = boost::make_shared<MatchingResult>();
  filled->addResult(0, 0.0f, mine->getRule(), Variables{{"1", "garden"}}, false, 4, QString(), QString());
  QList<OutputCommand> out;
  model->getOutput(filled, out);
  EXPECT_EQ(texts(out), "going to garden");

  // Merged into an empty result: still the model's own.
  const MatchingResultPtr copied = boost::make_shared<MatchingResult>();
  copied->merge(mine);
  out.clear();
  model->getOutput(copied, out);
  EXPECT_EQ(texts(out), "going to kitchen");

  filled->merge(theirs);
  xu::log::CapturingSink log;
  for (DialogModel* asked : {model.get(), other.get()}) {
    out.clear();
    asked->getOutput(filled, out);
    EXPECT_TRUE(out.isEmpty());
  }
  EXPECT_TRUE(loggedOtherRules(log));
}

}  // namespace
