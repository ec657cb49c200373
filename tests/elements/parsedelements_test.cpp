// A fixture topic that uses every construct of a runtime element, compiled
// by the model builder: the real element classes are created, and the rules'
// outputs bind, test, enumerate and jump as the topic says.
#include <gtest/gtest.h>

#include <typeinfo>

#include "../compiler/modelbuilder_support.h"
#include "elements/dlgaffectation.h"
#include "elements/dlgcondition.h"
#include "elements/dlgcontext.h"
#include "elements/dlgenumerate.h"
#include "elements/dlgevent.h"
#include "elements/dlgfunctor.h"
#include "elements/dlggoto.h"
#include "elements/dlgpreference.h"
#include "elements/dlgvariable.h"
#include "runtime_support.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

// Language of the compiled fixture topic.
const QString kEnu = QStringLiteral("enu");

// Lists of texts compare as one readable line.
std::string line(const QStringList& texts) { return texts.join(" | ").toStdString(); }

// A compact text per command: "type:arguments", a group as "[children]".
QString describe(const OutputCommand& command) {
  // Groups are described recursively, so nested children show inside brackets; any other command
  // becomes its type number and comma-joined arguments.
  if (command.getType() == OutputType::Group) {
    QStringList children;
    for (const OutputCommand& child : command.getChildren())
      children << describe(child);
    return "[" + children.join(' ') + "]";
  }
  return QString::number(command.getType()) + ":" + command.getArguments().join(',');
}

class ParsedElementsTest : public ::testing::Test {
protected:
  // Preferences are seeded before the topic loads. Rule 4 later outputs the "high" level, and rule
  // 3 outputs "loud" before its affectation writes "low".
  void SetUp() override {
    preferences->values[{"Audio", "Audio/volume"}] = "loud";
    preferences->values[{"Audio", "Audio/level"}] = "high";
    model.elements->setServices(data, ServicePtr(), ServicePtr());
    model.load("runtime_elements_enu.top");
  }
  // The rule's output commands, without the leading topic and the closing
  // "scope"; "failed" when the walk is cut.
  QStringList output(int ruleId) {
    QList<OutputCommand> commands;
    if (!model.rules->get(ruleId)->getOutput(commands))
      return {"failed"};
    QStringList out;
    // mid(1, size - 2) assumes getOutput put at least the topic and the scope around the body.
    for (const OutputCommand& command : commands.mid(1, commands.size() - 2))
      out << describe(command);
    return out;
  }

  boost::shared_ptr<MapPreferences> preferences = boost::make_shared<MapPreferences>();
  DataManagerPtr data = makeDataManager(preferences);
  CompilingModel model;
};

// Each function is named after the first class that fits; the typeid test matches exactly
// DlgFunction, so subclasses not checked above are left out of the list.
TEST_F(ParsedElementsTest, EveryConstructCreatesItsElementClass) {
  QStringList functions;
  for (DlgFunction* function : model.elements->getFunctions()) {
    if (auto* affectation = dynamic_cast<DlgAffectation*>(function))
      functions << "affectation " + affectation->getKey();
    else if (auto* condition = dynamic_cast<DlgCondition*>(function))
      functions << QString("condition %1 %2").arg(condition->getFunctionId()).arg(condition->getKey());
    else if (auto* functor = dynamic_cast<DlgFunctor*>(function))
      functions << (functor->isCall() ? "call " : "definition ") + functor->getName();
    else if (dynamic_cast<DlgEnumerate*>(function))
      functions << "enumerate " + function->getName();
    else if (dynamic_cast<DlgContext*>(function))
      functions << "context";
    else if (auto* jump = dynamic_cast<DlgGoto*>(function))
      functions << QString("goto %1 %2").arg(jump->getFunctionId()).arg(jump->getLanguage());
    else if (typeid(*function) == typeid(DlgFunction))
      functions << QString("plain %1").arg(function->getFunctionId());
  }
  EXPECT_EQ(line(functions), line({
                           "affectation ", "affectation Audio", "affectation ",
                           "condition 36 ", "condition 37 ", "condition 38 ", "condition 39 ",
                           "condition 40 ", "condition 41 ", "condition 36 Audio",
                           "call greet", "call greet",
                           "enumerate enumerate", "enumerate size", "context",
                           "goto 12 enu", "goto 13 enu", "goto 50 enu",
                           "plain 62",  // the proposal's tag announcement
                       }));
  // Kinds 3, 4 and 1 create the variable, preference and event classes from the names used in the
  // topic.
  EXPECT_NE(dynamic_cast<DlgVariable*>(model.elements->get("visitor", 3)), nullptr);
  EXPECT_NE(dynamic_cast<DlgPreference*>(model.elements->get("Audio/volume", 4)), nullptr);
  EXPECT_NE(dynamic_cast<DlgEvent*>(model.elements->get("Door/Opened", 1)), nullptr);
  EXPECT_EQ(model.elements->getFunctor("greet", kEnu)->getParameterNames(),
            (QStringList{"name", "title"}));
}

// Rule 3's affectation writes through the data manager, so the stored preference reads "low"
// afterwards. After rule 5, "name" is empty again, so the call's argument bindings were popped.
// Rule 7's jumps succeed only once rule 8 is active.
TEST_F(ParsedElementsTest, OutputsUseTheRuntimeData) {
  // Rules: 0 concept, 1 definition, 2 event, 3 name, 4 check, 5 greet,
  // 6 list, 7 jump, 8 proposal.
  EXPECT_EQ(line(output(2)), line({"failed"}));  // no visitor yet
  storeMemory(*data, "visitor", "Anna");
  EXPECT_EQ(line(output(2)), line({"1:welcome", "1:Anna"}));

  EXPECT_EQ(line(output(3)), line({"1:loud", "1:hi", "34:seen,yes", "34:Audio/volume,low,Audio",
                                    "34:seen,"}));
  EXPECT_EQ(data->getPreference("Audio", "Audio/volume"), QStringLiteral("low"));

  EXPECT_EQ(line(output(4)), line({"failed"}));  // no age
  storeMemory(*data, "age", "18");
  EXPECT_EQ(line(output(4)), line({"36:age,18", "1:adult", "37:age,3", "38:age,20", "39:age,2",
                                    "40:age,", "41:other,", "36:Audio/level,high"}));

  // Each call binds its own arguments.
  EXPECT_EQ(line(output(5)), line({"[1:hello 1:Dr 1:Anna]", "[1:hello 1:Mr 1:Bob]"}));
  EXPECT_TRUE(data->getMemoryVariable("name").isEmpty());

  EXPECT_EQ(line(output(6)),
            line({"1:red \\pau=1000\\ green \\pau=1000\\ blue", "1:3", "78:cooking"}));
  EXPECT_EQ(readMemory(*data, "Dialog/Enumerate/2"), QStringLiteral("green"));
  EXPECT_EQ(readMemory(*data, "Dialog/Enumerate/Count"), QStringLiteral("4"));

  EXPECT_EQ(line(output(7)), line({"failed"}));  // the proposal is not active
  model.rules->get(8)->setActive(true);
  EXPECT_EQ(line(output(7)), line({"12:ask", "13:ask", "50:runtime_elements,ask"}));
}

}  // namespace
