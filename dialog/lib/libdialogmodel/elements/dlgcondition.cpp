/*
 * Evaluates a test on a memory variable or, when a key is set, on a preference in that key's
 * domain, and turns the result into either the rendered function command or an unsatisfied
 * command.
 */
#include "elements/dlgcondition.h"

#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

DlgCondition::DlgCondition(int functionId, const QString& text, DataManagerPtr dataManager,
                           const QString& key)
    : DlgFunction(QStringLiteral("condition"), functionId, text),
      dataManager_(std::move(dataManager)), key_(key) {}

DlgCondition::~DlgCondition() = default;

// No data manager or no arguments gives false; the value is resolved with the base text passed
// along.
bool DlgCondition::evaluate() {
  if (!dataManager_)
    return false;
  const QStringList arguments = DlgFunction::instantiate().getArguments();
  if (arguments.isEmpty())
    return false;
  const QString& name = arguments.at(0);
  const QString value = key_.isEmpty()
                            ? dataManager_->getResolvedMemoryVariable(name, text_)
                            : dataManager_->getResolvedPreference(key_, name, text_);
  // Exists and NotExists test emptiness only; an unknown function id gives false.
  switch (functionId_) {
    case Exists:
      return !value.isEmpty();
    case NotExists:
      return value.isEmpty();
    case Equal:
    case Different:
    case Less:
    case Greater:
      break;
    default:
      return false;
  }
  // Comparisons need a set value and a second argument, so Different on an unset variable is
  // false.
  if (value.isEmpty() || arguments.size() < 2)
    return false;
  const QString& operand = arguments.at(1);
  // Both sides are simplified first: " red  car " equals "red car".
  if (functionId_ == Equal)
    return value.simplified() == operand.simplified();
  if (functionId_ == Different)
    return value.simplified() != operand.simplified();
  bool valueIsNumber = false;
  bool operandIsNumber = false;
  const float number = value.toFloat(&valueIsNumber);
  const float bound = operand.toFloat(&operandIsNumber);
  // Less and Greater compare as numbers, so "10" is greater than "9"; if either side is not a
  // number, both tests give false.
  if (!valueIsNumber || !operandIsNumber)
    return false;
  return functionId_ == Less ? number < bound : number > bound;
}

OutputCommand DlgCondition::instantiate() {
  if (!evaluate())
    return OutputCommand(OutputType::Unsatisfied, name_);
  return DlgFunction::instantiate();
}

bool DlgCondition::isType(int code) const { return code == ElementType::Condition; }

// Only the empty word can match, and then only when the condition holds.
bool DlgCondition::match(const QString& word) { return word.isEmpty() && evaluate(); }

void DlgCondition::setServices(const DataManagerPtr& dataManager, const ServicePtr&,
                               const ServicePtr&) {
  dataManager_ = dataManager;
}

}  // namespace Dialog
}  // namespace ZE
