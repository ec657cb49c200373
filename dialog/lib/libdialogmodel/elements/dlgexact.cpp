/*
 * Implements the exact-match marker element: a fixed name, its own type code, and a match on the
 * empty word only.
 */
#include "elements/dlgexact.h"

namespace ZE {
namespace Dialog {

DlgExact::DlgExact() : DlgElement(QStringLiteral("exact")) {}

DlgExact::~DlgExact() = default;

bool DlgExact::isType(int code) const { return code == ElementType::Exact; }

bool DlgExact::match(const QString& word) { return word.isEmpty(); }

}  // namespace Dialog
}  // namespace ZE
