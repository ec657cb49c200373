#include "compiler/dfastateregistry.h"

namespace ZE {
namespace Dialog {

DfaStateRegistry::~DfaStateRegistry() = default;

}  // namespace Dialog
}  // namespace ZE
