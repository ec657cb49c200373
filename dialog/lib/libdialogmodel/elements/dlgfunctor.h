#pragma once
// DlgFunctor: a function defined in a topic (type code 25, function id 76):
// a name, parameter names and a body (the output automaton of the definition's
// rule, which the rule owns).
//
// Two roles share the class:
// - The definition, made by `DlgElementManager::createFunctor`, holds the
//   parameter names and receives the body (`setNfa`).
// - A call, made by `DlgElementManager::createFunctorCall` for each use in a
//   rule, refers to its definition and holds only its own arguments, so every
//   call site binds its own argument texts. (A definition placed in a rule
//   directly acts as a call with the arguments added to it.)
//
// Contract of instantiation:
// - Parameter i is bound, as a memory variable, to the text of argument i
//   (the empty text when the call has fewer arguments), the body is walked
//   once, then exactly those bindings are removed again, however the walk
//   ends (an exception out of an element passes on with the bindings and
//   the call depth as before the call); the answer is a group command
//   (type 79) of the body's commands, empty when the walk fails or there is
//   no body. Without a data manager nothing is bound.
// - Calls nested deeper than `kMaxCallDepth` (a function that calls itself)
//   answer type 19 with the function's name, which cuts that path.
// - Matches only the empty word.
#include <QStringList>

#include "elements/dlgfunction.h"
#include "generation/nfainstantiator.h"

namespace ZE {
namespace Dialog {

class DlgFunctor : public DlgFunction {
public:
  static constexpr int kFunctorId = 76;
  static constexpr int kMaxCallDepth = 32;

  DlgFunctor();
  // A definition.
  DlgFunctor(const QString& name, const QStringList& parameterNames, DataManagerPtr dataManager);
  // A call of `definition` (which must outlive it).
  DlgFunctor(DlgFunctor* definition, DataManagerPtr dataManager);
  ~DlgFunctor() override;

  // Gives the definition its body (a call passes it to its definition).
  void setNfa(NFA* body);
  // The definition this element calls (itself for a definition).
  DlgFunctor* getDefinition() { return definition_ ? definition_ : this; }
  bool isCall() const { return definition_ != nullptr; }
  const QStringList& getParameterNames() const;
  // A definition's body walk starts over too.
  void restartWalks() override;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) override;

  template <class Archive>
  friend void serialize(Archive& ar, DlgFunctor& functor, const unsigned int version);

private:
  DataManagerPtr dataManager_;
  QStringList parameterNames_;
  NfaInstantiator body_;
  DlgFunctor* definition_ = nullptr;
  // How many calls of this definition are being instantiated right now.
  int activeCalls_ = 0;
};

}  // namespace Dialog
}  // namespace ZE
