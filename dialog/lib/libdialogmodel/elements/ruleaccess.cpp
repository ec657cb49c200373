#include "elements/ruleaccess.h"

namespace ZE {
namespace Dialog {

RuleAccess::~RuleAccess() = default;

}  // namespace Dialog
}  // namespace ZE
