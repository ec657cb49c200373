// A robot memory that throws on a key it does not hold: the error of an
// output reaches the caller, and the model answers the next inputs as a
// fresh model does (no binding, call depth or walk of the failed output
// left behind).
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <string>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"
#include "zeerror.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kGreetings =
    "topic: ~greetings ()\nlanguage: enu\n"
    "def: greet($who) hello $who from $place\n"
    "u:(greet) ^greet(Ann)\n"
    "u:(who) $who\n"
    "u:(mark) $mark=set marked $place\n"
    "u:(read mark) $mark\n";

struct Robot {
  Robot() {
    memory->setThrowOnMissing(true);
    data->insertData("who", "nobody");
    data->insertData("mark", "unset");
  }
  std::unique_ptr<DialogModel> model() {
    std::unique_ptr<DialogModel> made(new DialogModel(data, ServicePtr(), ServicePtr()));
    made->execute(records(kGreetings))->activateAll();
    made->compile();
    return made;
  }
  boost::shared_ptr<LocalMemory> memory = boost::make_shared<LocalMemory>();
  DataManagerPtr data = boost::make_shared<DataManager>(memory, PreferenceProviderPtr());
};

// The texts of the commands, those of groups (a defined function's) in place.
void collectTexts(const QList<OutputCommand>& commands, QStringList& texts) {
  for (const OutputCommand& command : commands) {
    if (command.getType() == OutputType::Text) texts << command.getArguments();
    collectTexts(command.getChildren(), texts);
  }
}

// The texts of the answer to `input` (match and output).
std::string answer(DialogModel& model, const QString& input) {
  const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
  if (result->isEmpty()) return "(no match)";
  QList<OutputCommand> out;
  model.getOutput(result, out);
  QStringList texts;
  collectTexts(out, texts);
  return texts.join(QLatin1Char(' ')).toStdString();
}

TEST(ThrowingMemoryTest, AFailedOutputLeavesNothingBehind) {
  Robot robot;
  std::unique_ptr<DialogModel> model = robot.model();
  // `$place` is unknown: each of these outputs throws, more often than the
  // defined function's depth limit.
  for (int call = 0; call < 40; ++call) {
    EXPECT_THROW(answer(*model, "greet"), ZE::ZEError) << call;
    EXPECT_EQ(answer(*model, "who"), "nobody") << call;
    EXPECT_THROW(answer(*model, "mark"), ZE::ZEError) << call;
    EXPECT_EQ(answer(*model, "read mark"), "unset") << call;
  }
  robot.data->insertData("place", "Paris");
  std::unique_ptr<DialogModel> fresh = robot.model();
  for (const char* input : {"greet", "who", "mark", "read mark"})
    EXPECT_EQ(answer(*model, input), answer(*fresh, input)) << input;
  EXPECT_EQ(answer(*model, "greet"), "hello Ann from Paris");
}

}  // namespace
