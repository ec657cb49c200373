#include "elements/dlgfunctor.h"

#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

DlgFunctor::DlgFunctor() = default;

DlgFunctor::DlgFunctor(const QString& name, const QStringList& parameterNames,
                       DataManagerPtr dataManager)
    : DlgFunction(name, kFunctorId, QString()), dataManager_(std::move(dataManager)),
      parameterNames_(parameterNames) {}

DlgFunctor::DlgFunctor(DlgFunctor* definition, DataManagerPtr dataManager)
    : DlgFunction(definition->getName(), kFunctorId, QString()),
      dataManager_(std::move(dataManager)), definition_(definition) {}

DlgFunctor::~DlgFunctor() = default;

void DlgFunctor::setNfa(NFA* body) {
  if (definition_) {
    definition_->setNfa(body);
    return;
  }
  body_.setNfa(body);
}

const QStringList& DlgFunctor::getParameterNames() const {
  return definition_ ? definition_->parameterNames_ : parameterNames_;
}

void DlgFunctor::restartWalks() {
  DlgFunction::restartWalks();
  body_.reset();
}

OutputCommand DlgFunctor::instantiate() {
  DlgFunctor* definition = getDefinition();
  if (definition->activeCalls_ >= kMaxCallDepth)
    return OutputCommand(OutputType::Unsatisfied, name_);

  const QStringList arguments = xRenderArguments();
  const QStringList& parameters = definition->parameterNames_;
  if (dataManager_) {
    for (int i = 0; i < parameters.size(); ++i)
      dataManager_->pushMemoryVariable(parameters.at(i), arguments.value(i));
  }

  QList<OutputCommand> commands;
  ++definition->activeCalls_;
  if (definition->activeCalls_ == 1) {
    definition->body_.instantiate(commands, false);
  } else {
    // A nested call of the same function walks the body with a walker of its
    // own: the outer walk is still in the middle of the shared one.
    NfaInstantiator nested(definition->body_.getNfa());
    nested.instantiate(commands, false);
  }
  --definition->activeCalls_;

  if (dataManager_) {
    for (const QString& parameter : parameters)
      dataManager_->popMemoryVariable(parameter);
  }
  return OutputCommand(commands);
}

bool DlgFunctor::isType(int code) const { return code == ElementType::Functor; }

void DlgFunctor::setServices(const DataManagerPtr& dataManager, const ServicePtr&,
                             const ServicePtr&) {
  dataManager_ = dataManager;
}

}  // namespace Dialog
}  // namespace ZE
