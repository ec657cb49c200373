/*
 * Gives the empty-text element its behaviour: it instantiates to an empty text command and matches
 * no word.
 */
#include "elements/dlgempty.h"

namespace ZE {
namespace Dialog {

DlgEmpty::~DlgEmpty() = default;

OutputCommand DlgEmpty::instantiate() { return OutputCommand(OutputType::Text, QString()); }

bool DlgEmpty::isType(int code) const { return code == ElementType::Empty; }

bool DlgEmpty::match(const QString&) { return false; }

}  // namespace Dialog
}  // namespace ZE
