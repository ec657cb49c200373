/*
 * Each command opens a call on the builder for the current topic and then supplies its arguments.
 * Fixed arguments come from argument 0 of the record. Later values arrive through ExeParameter
 * records, which open and close parameters around the elements built between them. A parameter
 * opened here stays open until a later parameter mark or closeFunction.
 */
#include "compiler/exefunctions.h"

#include <QStringList>

#include "compiler/modelbuilder.h"
#include "parser/parsedcommand.h"

namespace ZE {
namespace Dialog {

namespace {

constexpr int kAffectationId = 34;
constexpr int kClearId = 35;

}  // namespace

ExeFunction::~ExeFunction() = default;

bool ExeFunction::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  // The keyword itself is passed as the function's name.
  builder->newFunction(command.getName(), functionId, builder->getTopic());
  if (hasArgument) builder->addArgument(command.getArgument(0));
  return true;
}

ExeGoto::~ExeGoto() = default;

bool ExeGoto::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  // Unlike ExeFunction, no name is passed; the goto takes the current language and topic instead.
  builder->newGoto(functionId, builder->getLanguage(), builder->getTopic());
  if (hasArgument) builder->addArgument(command.getArgument(0));
  return true;
}

ExeAffectationAndCondition::~ExeAffectationAndCondition() = default;

bool ExeAffectationAndCondition::execute(const boost::shared_ptr<ModelBuilder>& builder,
                                         const ParsedCommand& command) {
  const QString variable = command.getArgument(0);
  QString key;
  // With preference set, "user/color" gives the key "user", while the whole text is still passed
  // as the variable argument.
  if (preference) {
    const QStringList parts = variable.split(QLatin1Char('/'));
    if (parts.size() > 1) key = parts.first();
  }
  // Ids 34 and 35 share the affectation path; every other id opens a condition with that id.
  if (functionId == kAffectationId || functionId == kClearId)
    builder->newAffectation(builder->getTopic(), key);
  else
    builder->newCondition(functionId, builder->getTopic(), key);
  builder->addArgument(variable);
  // Clear supplies its value at once, so no parameter is left open. The other ids open the value
  // parameter for the records that follow.
  if (functionId == kClearId)
    builder->addArgument(QString());
  else
    builder->beginParameter();
  return true;
}

ExeParameter::~ExeParameter() = default;

bool ExeParameter::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  const QString mark = command.getArgument(0);
  if (mark == QLatin1String("(")) {
    builder->beginParameter();
  } else if (mark == QLatin1String(",")) {
    builder->endParameter();
    builder->beginParameter();
  } else {
    builder->closeFunction();
  }
  return true;
}

}  // namespace Dialog
}  // namespace ZE
