// A parsed topic that uses every construct of a runtime element creates the
// element classes, through the factory each record's keyword selects.
#include <gtest/gtest.h>

#include <QHash>
#include <typeinfo>

#include "elements/dlgaffectation.h"
#include "elements/dlgcondition.h"
#include "elements/dlgcontext.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgenumerate.h"
#include "elements/dlgevent.h"
#include "elements/dlgfunctor.h"
#include "elements/dlggoto.h"
#include "elements/dlgpreference.h"
#include "elements/dlgvariable.h"
#include "parser/dialogparser.h"
#include "runtime_support.h"

using namespace ZE::Dialog;

namespace {

// The element-creating records of the keyword table, as the model builder
// passes them to the manager (argument 0, the topic and the language).
class RecordDriver {
public:
  explicit RecordDriver(DlgElementManager& manager) : manager_(manager) {}

  void run(const QList<ParsedCommand>& records) {
    static const QHash<QString, int> kElements{{"variable", 3}, {"preference", 4}, {"event", 1}};
    static const QHash<QString, QPair<int, bool>> kAssignments{
        {"affectation", {34, false}},     {"affectationpref", {34, true}},
        {"clear", {35, false}},           {"condition", {36, false}},
        {"conditionpref", {36, true}},    {"conditiondif", {37, false}},
        {"conditionprefdif", {37, true}}, {"conditioninf", {38, false}},
        {"conditionprefinf", {38, true}}, {"conditionsup", {39, false}},
        {"conditionprefsup", {39, true}}, {"exist", {40, false}},
        {"notexist", {41, false}}};
    static const QHash<QString, int> kFunctions{{"enumerate", 23}, {"size", 24}, {"context", 78}};
    static const QHash<QString, int> kGotos{{"gotoProposal", 12}, {"gotoRandom", 13}, {"topictag", 50}};
    for (const ParsedCommand& record : records) {
      const QString name = record.getName();
      const QString argument = record.getArgument(0);
      if (name == "newTopic") {
        topic_ = argument;
      } else if (name == "LANGUAGE") {
        language_ = argument;
      } else if (kElements.contains(name)) {
        created << manager_.get(argument, kElements.value(name));
      } else if (kAssignments.contains(name)) {
        const auto kind = kAssignments.value(name);
        const QStringList parts = argument.split('/');
        const QString key = kind.second && parts.size() > 1 ? parts.first() : QString();
        if (kind.first == 34 || kind.first == 35)
          created << manager_.createAffectation(topic_, 1, key);
        else
          created << manager_.createCondition(kind.first, topic_, key);
      } else if (kFunctions.contains(name)) {
        created << manager_.createFunction(name, kFunctions.value(name), topic_);
      } else if (kGotos.contains(name)) {
        created << manager_.createGoto(kGotos.value(name), language_, topic_);
      } else if (name == "definedFunction") {
        created << manager_.createFunctor(argument, language_, record.getArguments().mid(1));
      } else if (name == "usedFunction") {
        created << manager_.createFunctorCall(argument, language_);
      }
    }
  }

  QList<DlgElement*> created;

private:
  DlgElementManager& manager_;
  QString topic_;
  QString language_;
};

TEST(ParsedElementsTest, EveryConstructCreatesItsElementClass) {
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  ASSERT_TRUE(parser.parse("fixtures/runtime_elements_enu.top", records, errors, includes));

  DlgElementManager manager(test::makeDataManager());
  RecordDriver driver(manager);
  driver.run(records);

  QStringList classes;
  for (DlgElement* element : driver.created) {
    ASSERT_NE(element, nullptr);
    if (dynamic_cast<DlgVariable*>(element))
      classes << "variable " + element->getName();
    else if (dynamic_cast<DlgPreference*>(element))
      classes << "preference " + element->getName();
    else if (dynamic_cast<DlgEvent*>(element))
      classes << "event " + element->getName();
    else if (auto* affectation = dynamic_cast<DlgAffectation*>(element))
      classes << "affectation " + affectation->getKey();
    else if (auto* condition = dynamic_cast<DlgCondition*>(element))
      classes << QString("condition %1 %2").arg(condition->getFunctionId()).arg(condition->getKey());
    else if (auto* functor = dynamic_cast<DlgFunctor*>(element))
      classes << (functor->isCall() ? "call " : "definition ") + functor->getName();
    else if (dynamic_cast<DlgEnumerate*>(element))
      classes << "enumerate " + element->getName();
    else if (dynamic_cast<DlgContext*>(element))
      classes << "context";
    else if (auto* jump = dynamic_cast<DlgGoto*>(element))
      classes << QString("goto %1 %2").arg(jump->getFunctionId()).arg(jump->getLanguage());
    else
      classes << QString("plain ") + typeid(*element).name();
  }
  EXPECT_EQ(classes, (QStringList{
                         "definition greet",
                         "variable title",
                         "variable name",
                         "event Door/Opened",
                         "variable visitor",
                         "variable name",
                         "preference Audio/volume",
                         "affectation ",
                         "affectation Audio",
                         "affectation ",
                         "condition 36 ",
                         "condition 37 ",
                         "condition 38 ",
                         "condition 39 ",
                         "condition 40 ",
                         "condition 41 ",
                         "condition 36 Audio",
                         "call greet",
                         "call greet",
                         "enumerate enumerate",
                         "enumerate size",
                         "context",
                         "goto 12 enu",
                         "goto 13 enu",
                         "goto 50 enu",
                     }));
}

}  // namespace
