#include "compiler/rule.h"

namespace ZE {
namespace Dialog {

Rule::~Rule() = default;

}  // namespace Dialog
}  // namespace ZE
