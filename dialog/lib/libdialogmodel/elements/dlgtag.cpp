/*
 * A tag element whose activity flag decides both its walk match and its output command, and whose
 * rule-id list is read by index.
 */
#include "elements/dlgtag.h"

#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.DlgTag");

DlgTag::~DlgTag() = default;

int DlgTag::getRule(int index) const {
  if (ruleIds_.isEmpty()) {
    XU_LOG_WARNING(kLog) << "The tag " << name_ << "does not point to any rule";
    return -1;
  }
  // QList::value gives -1 for any index outside the list, negative ones included, without the
  // warning.
  return ruleIds_.value(index, -1);
}

OutputCommand DlgTag::instantiate() {
  return OutputCommand(active_ ? OutputType::ActiveTag : OutputType::Unsatisfied, name_);
}

bool DlgTag::isType(int code) const { return code == ElementType::Tag; }

bool DlgTag::match(const QString& word) { return active_ && word.isEmpty(); }

bool DlgTag::operator==(const DlgElement& other) const {
  const DlgTag* tag = dynamic_cast<const DlgTag*>(&other);
  return tag && active_ == tag->active_ && ruleIds_ == tag->ruleIds_;
}

}  // namespace Dialog
}  // namespace ZE
