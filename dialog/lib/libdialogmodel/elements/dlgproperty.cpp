/*
 * Implements the property element, whose name is derived from its kind. It matches only the empty
 * word, and it equals another property only when both the name and the kind agree.
 */
#include "elements/dlgproperty.h"

namespace ZE {
namespace Dialog {

namespace {
QString propertyName(int kind) {
  switch (kind) {
    case DlgProperty::First:
      return QStringLiteral("first");
    case DlgProperty::Rand:
      return QStringLiteral("rand");
    // Any kind other than First and Rand, including an unknown value, is named "seq".
    default:
      return QStringLiteral("seq");
  }
}
}  // namespace

DlgProperty::DlgProperty(int kind) : DlgElement(propertyName(kind)), kind_(kind) {}

DlgProperty::~DlgProperty() = default;

bool DlgProperty::isType(int code) const { return code == ElementType::Property; }

bool DlgProperty::match(const QString& word) { return word.isEmpty(); }

bool DlgProperty::operator==(const DlgElement& other) const {
  const DlgProperty* property = dynamic_cast<const DlgProperty*>(&other);
  return property && name_ == property->name_ && kind_ == property->kind_;
}

}  // namespace Dialog
}  // namespace ZE
