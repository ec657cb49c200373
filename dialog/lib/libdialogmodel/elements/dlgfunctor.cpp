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
  // The call's bindings and its place in the call depth are given back
  // however the body's walk ends: an element of it may throw (a robot
  // memory read), and the next call must find the stacks and the depth as
  // they were.
  struct CallScope {
    DlgFunctor* definition;
    DataManager* data;
    const QStringList& parameters;
    int bound = 0;
    bool counted = false;
    ~CallScope() {
      if (counted) --definition->activeCalls_;
      for (int i = bound - 1; i >= 0; --i) data->popMemoryVariable(parameters.at(i));
    }
  } scope{definition, dataManager_.get(), definition->parameterNames_};
  if (scope.data) {
    for (; scope.bound < scope.parameters.size(); ++scope.bound)
      scope.data->pushMemoryVariable(scope.parameters.at(scope.bound), arguments.value(scope.bound));
  }

  QList<OutputCommand> commands;
  ++definition->activeCalls_;
  scope.counted = true;
  if (definition->activeCalls_ == 1) {
    definition->body_.instantiate(commands, false);
  } else {
    // A nested call of the same function walks the body with a walker of its
    // own: the outer walk is still in the middle of the shared one.
    NfaInstantiator nested(definition->body_.getNfa());
    nested.instantiate(commands, false);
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
