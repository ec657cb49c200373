/*
 * Builds the context function element, which answers only type code 26 and compares equal only to
 * the very same object.
 */
#include "elements/dlgcontext.h"

namespace ZE {
namespace Dialog {

DlgContext::DlgContext(const QString& name, int functionId, const QString& text)
    : DlgFunction(name, functionId, text) {}

DlgContext::~DlgContext() = default;

bool DlgContext::isType(int code) const { return code == ElementType::Context; }

bool DlgContext::operator==(const DlgElement& other) const { return this == &other; }

}  // namespace Dialog
}  // namespace ZE
