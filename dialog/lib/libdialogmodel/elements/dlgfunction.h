#pragma once
// DlgFunction: a function call written in a rule (type code 9 for a plain
// function; every specialised subclass answers only its own code, except the
// enumeration which also answers 9).
//
// It keeps the function name, its numeric id, the source text of the call and
// one NFA walker per argument, in argument order. It owns the argument
// automata (`addArgument` hands them over; the destructor frees them).
// Instantiating renders one walk of every argument into a text (animated
// speech rendered only inside an assignment, id 34) and yields a command whose
// type is the function id, with those texts and the source text. Each
// instantiation advances the walks; `resetInstantiators` starts them over,
// and `restartWalks` starts over every walk the element keeps (a subclass
// may keep more than its arguments').
// Consumes no input.
#include <QList>

#include "elements/dlgelement.h"
#include "generation/nfainstantiator.h"

namespace ZE {
namespace Dialog {

class NFA;

class DlgFunction : public DlgElement {
public:
  // The assignment's function id, whose arguments render animated speech.
  static constexpr int kAssignmentId = 34;

  DlgFunction();
  DlgFunction(const QString& name, int functionId, const QString& text);
  ~DlgFunction() override;

  int getFunctionId() const { return functionId_; }
  const QString& getText() const { return text_; }
  // Appends a walker over `nfa`; the element owns the automaton from then on.
  void addArgument(NFA* nfa);
  int getArgumentCount() const { return argumentInstantiators_.size(); }
  void resetInstantiators();
  // Starts every walk the element keeps over again: an automaton one of them
  // may stand in (a concept's) is about to be replaced or freed.
  virtual void restartWalks();

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  // Same class, name, id, text and argument walkers (a walker equals only
  // itself); false for an element of another class.
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}

  template <class Archive>
  friend void serialize(Archive& ar, DlgFunction& function, const unsigned int version);

protected:
  // The rendered texts of one walk of every argument, in order.
  QStringList xRenderArguments();
  // The same for one argument only (empty when there is no such argument).
  QString xRenderArgument(int index);

  int functionId_ = 0;
  QString text_;
  QList<NfaInstantiator> argumentInstantiators_;
};

}  // namespace Dialog
}  // namespace ZE
