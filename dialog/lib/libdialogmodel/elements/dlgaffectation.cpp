/*
 * Turns an assignment into its output command and manages the binding it stands for in the data
 * manager: `instantiate` pushes a binding of argument 0 to argument 1, and `execute` later pops it
 * by name, so the two calls are paired. `getVariableAndValue` goes straight to the base
 * instantiation, so reading the pair binds nothing.
 */
#include "elements/dlgaffectation.h"

#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

DlgAffectation::DlgAffectation(const QString& text, int ruleId, DataManagerPtr dataManager,
                               const QString& key)
    : DlgFunction(QStringLiteral("affectation"), kAssignmentId, text),
      dataManager_(std::move(dataManager)), ruleId_(ruleId), key_(key) {}

DlgAffectation::~DlgAffectation() = default;

QPair<QString, QString> DlgAffectation::getVariableAndValue() {
  const OutputCommand command = DlgFunction::instantiate();
  return qMakePair(command.getArgument(0), command.getArgument(1));
}

OutputCommand DlgAffectation::instantiate() {
  const OutputCommand base = DlgFunction::instantiate();
  if (!dataManager_)
    return base;
  const QString name = base.getArgument(0);
  const QString value = base.getArgument(1);
  if (key_.isEmpty()) {
    dataManager_->pushMemoryVariable(name, value);
    return base;
  }
  // With a key the command is rebuilt with the key appended and the base source text kept:
  // arguments ("mood", "happy") and key "k" give ("mood", "happy", "k").
  QStringList arguments = base.getArguments();
  arguments.append(key_);
  OutputCommand command(base.getType(), arguments);
  command.setSourceText(base.getSourceText());
  dataManager_->pushPreference(name, value);
  return command;
}

void DlgAffectation::execute() {
  // The name only: rendering the value would advance its walk.
  const QString name = xRenderArgument(0);
  if (!dataManager_)
    return;
  if (key_.isEmpty())
    dataManager_->popMemoryVariable(name);
  else
    dataManager_->popPreference(name);
}

bool DlgAffectation::isType(int code) const { return code == ElementType::Affectation; }

// Only the data manager is kept; the other two services are ignored.
void DlgAffectation::setServices(const DataManagerPtr& dataManager, const ServicePtr&,
                                 const ServicePtr&) {
  dataManager_ = dataManager;
}

bool DlgAffectation::equals(const DlgElement& other) const {
  const DlgAffectation* affectation = dynamic_cast<const DlgAffectation*>(&other);
  if (!affectation || name_ != affectation->name_ || functionId_ != affectation->functionId_ ||
      text_ != affectation->text_ || ruleId_ != affectation->ruleId_)
    return false;
  // An assignment without a key equals one with key "x", but not the other way round.
  return key_.isEmpty() || key_ == affectation->key_;
}

}  // namespace Dialog
}  // namespace ZE
