/*
 * Implements the plain function element. Each argument is an NFA walker that renders into one
 * text, and instantiation packs those texts with the function id and the source text into one
 * command. The destructor frees every argument automaton, so the element alone owns them.
 */
#include "elements/dlgfunction.h"

#include <typeinfo>

#include "compiler/nfa.h"

namespace ZE {
namespace Dialog {

DlgFunction::DlgFunction() = default;

DlgFunction::DlgFunction(const QString& name, int functionId, const QString& text)
    : DlgElement(name), functionId_(functionId), text_(text) {}

DlgFunction::~DlgFunction() {
  for (NfaInstantiator& instantiator : argumentInstantiators_)
    instantiator.deleteNfa();
}

void DlgFunction::addArgument(NFA* nfa) {
  // The automaton is set on the walker stored in the list, not on a temporary, so the destructor's
  // loop later reaches and frees it.
  argumentInstantiators_.append(NfaInstantiator());
  argumentInstantiators_.last().setNfa(nfa);
}

void DlgFunction::resetInstantiators() {
  for (NfaInstantiator& instantiator : argumentInstantiators_)
    instantiator.reset();
}

void DlgFunction::restartWalks() { resetInstantiators(); }

QStringList DlgFunction::xRenderArguments() {
  QStringList rendered;
  for (int index = 0; index < argumentInstantiators_.size(); ++index) rendered.append(xRenderArgument(index));
  return rendered;
}

QString DlgFunction::xRenderArgument(int index) {
  QString text;
  // An index at or past the end leaves the text empty; for example, index 2 of a two-argument call
  // returns "".
  if (index < argumentInstantiators_.size())
    argumentInstantiators_[index].generateSentence(text, functionId_ == kAssignmentId);
  return text;
}

OutputCommand DlgFunction::instantiate() {
  OutputCommand command(functionId_, xRenderArguments());
  command.setSourceText(text_);
  return command;
}

bool DlgFunction::isType(int code) const { return code == ElementType::Function; }

bool DlgFunction::match(const QString& word) { return word.isEmpty(); }

bool DlgFunction::operator==(const DlgElement& other) const {
  // Function elements of different classes (a condition and a plain function
  // of one name, id and text) are different elements.
  const DlgFunction* function = dynamic_cast<const DlgFunction*>(&other);
  // The dynamic_cast alone would accept a subclass, so the typeid comparison after the null check
  // demands exactly the same class.
  if (!function || typeid(*this) != typeid(other) || name_ != function->name_ ||
      functionId_ != function->functionId_ || text_ != function->text_)
    return false;
  // Walkers are compared pairwise in argument order after the sizes, so the same walkers in
  // another order make the elements unequal.
  if (argumentInstantiators_.size() != function->argumentInstantiators_.size())
    return false;
  for (int i = 0; i < argumentInstantiators_.size(); ++i) {
    if (!(argumentInstantiators_.at(i) == function->argumentInstantiators_.at(i)))
      return false;
  }
  return true;
}

}  // namespace Dialog
}  // namespace ZE
