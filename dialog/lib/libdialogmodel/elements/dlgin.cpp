/*
 * Implements the input label: rule ids kept in insertion order, lookup by index, a match that
 * always fails, and equality by name and id list.
 */
#include "elements/dlgin.h"

#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.DlgIn");

DlgIn::~DlgIn() = default;

int DlgIn::getRule(int index) const {
  if (ruleIds_.isEmpty()) {
    XU_LOG_WARNING(kLog) << "The input " << name_ << "does not point to any rule";
    return -1;
  }
  // An out-of-range index on a non-empty list gives -1 without a warning; for example, ids [4, 7]
  // with index 2 give -1.
  return ruleIds_.value(index, -1);
}

bool DlgIn::isType(int code) const { return code == ElementType::In; }

bool DlgIn::match(const QString&) { return false; }

bool DlgIn::operator==(const DlgElement& other) const {
  const DlgIn* in = dynamic_cast<const DlgIn*>(&other);
  return in && name_ == in->name_ && ruleIds_ == in->ruleIds_;
}

}  // namespace Dialog
}  // namespace ZE
