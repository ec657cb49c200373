#include "compiler/dfavisitor.h"

namespace ZE {
namespace Dialog {

DfaVisitor::~DfaVisitor() = default;

}  // namespace Dialog
}  // namespace ZE
