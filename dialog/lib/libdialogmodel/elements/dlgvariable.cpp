/*
 * A memory-variable element that reads its value through the data manager on every call and
 * compares heard words with that value through matchesValue, which match and consume share.
 */
#include "elements/dlgvariable.h"

#include <QtGlobal>

#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

DlgVariable::DlgVariable(const QString& name, DataManagerPtr dataManager)
    : DlgElement(name), dataManager_(std::move(dataManager)) {}

DlgVariable::~DlgVariable() = default;

QString DlgVariable::getValue() const {
  return dataManager_ ? dataManager_->getMemoryVariable(name_) : QString();
}

OutputCommand DlgVariable::instantiate() {
  const QString value = getValue();
  if (value.isEmpty())
    return OutputCommand(OutputType::Unsatisfied, name_);
  return OutputCommand(OutputType::Text, value);
}

bool DlgVariable::isType(int code) const { return code == ElementType::Variable; }

bool DlgVariable::matchesValue(const QString& word, const QString& value) {
  if (value.isEmpty())
    return false;
  // A short value needs case-insensitive equality with the whole word: the value "Al" matches "al"
  // but not "Ali".
  if (value.size() < 4)
    return word.toLower() == value.toLower();
  // The value "Paris" matches "Paris," (one character longer and containing it) but not "Parisian"
  // (three longer).
  return qAbs(word.size() - value.size()) <= 1 && word.contains(value, Qt::CaseInsensitive);
}

bool DlgVariable::match(const QString& word) { return matchesValue(word, getValue()); }

bool DlgVariable::consume(QList<DlgElement*>& input, QString& bound, float&) {
  // An empty list or a null first token consumes nothing.
  if (input.isEmpty() || !input.first())
    return false;
  // One read, so the bound text is the value that was matched.
  const QString value = getValue();
  if (!matchesValue(input.first()->getName(), value))
    return false;
  bound = value;
  // The matched token is dropped only on success, so a failed consume leaves the input as it was.
  input.removeFirst();
  return true;
}

// Variables never take part in phonetic matching; both arguments are left untouched.
bool DlgVariable::consumePhonetic(QString&, QString&) { return false; }

bool DlgVariable::operator==(const DlgElement& other) const {
  const DlgVariable* variable = dynamic_cast<const DlgVariable*>(&other);
  return variable && name_ == variable->name_;
}

void DlgVariable::setServices(const DataManagerPtr& dataManager, const ServicePtr&,
                              const ServicePtr&) {
  dataManager_ = dataManager;
}

}  // namespace Dialog
}  // namespace ZE
