/*
 * Implements the priority marker: a fixed name, its own type code, a match on the empty word only,
 * and identity as equality.
 */
#include "elements/dlgpriority.h"

namespace ZE {
namespace Dialog {

DlgPriority::DlgPriority() : DlgElement(QStringLiteral("lessPriority")) {}

DlgPriority::~DlgPriority() = default;

bool DlgPriority::isType(int code) const { return code == ElementType::Priority; }

bool DlgPriority::match(const QString& word) { return word.isEmpty(); }

bool DlgPriority::operator==(const DlgElement& other) const { return this == &other; }

}  // namespace Dialog
}  // namespace ZE
