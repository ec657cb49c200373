#include "elements/dlgelement.h"

#include <QTime>
#include <typeinfo>

namespace ZE {
namespace Dialog {

DlgElement::~DlgElement() = default;

const QString& DlgElement::emptyText() {
  static const QString empty;
  return empty;
}

const QString& DlgElement::getWordText() const { return emptyText(); }

OutputCommand DlgElement::instantiate() { return OutputCommand(); }

void DlgElement::execute() {}

bool DlgElement::consume(QList<DlgElement*>&, QString&, float&) { return match(QString()); }

bool DlgElement::consumePhonetic(QString&, QString&) { return match(QString()); }

void DlgElement::subscribe(bool, const QString&, const void*) {}

float DlgElement::getMinLength() const { return 0.0f; }

float DlgElement::getMaxLength() const { return 0.0f; }

int DlgElement::getFrequency() const { return 0; }

void DlgElement::setRaised(bool, const QTime&) {}

bool DlgElement::operator==(const DlgElement& other) const {
  // Automaton edges compare elements of any classes: a marker, an empty
  // element and an animated-speech text of one name are still different.
  return typeid(*this) == typeid(other) && name_ == other.name_;
}

}  // namespace Dialog
}  // namespace ZE
